// The CLIPBOARD selection: owned through a hidden window, it serves text (UTF8_STRING,
// text/plain;charset=utf-8, TEXT, STRING as Latin-1) and pictures (image/png, image/bmp) with
// TARGETS, TIMESTAMP, MULTIPLE and INCR for large values; at exit it leaves its values with a
// keeper process. It also reads text that another program owns, without waiting for it.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard/PictureFiles.h"
#include "platform/clipboard/TransferBudget.h"
#include "platform/x11/X11Atoms.h"

namespace plat {

class X11Clipboard {
public:
    using Clock = std::chrono::steady_clock;
    // Processes X events until done() holds or the time is up; false on timeout.
    using Pump = std::function<bool(const std::function<bool()>& done, int timeoutMs)>;
    using TextDone = std::function<void(const std::string& utf8)>;
    using Bytes = PictureFiles::Bytes;
    struct Contents {  // what the keeper takes over
        std::optional<std::string> text;
        std::shared_ptr<const PixelBuffer> picture;
        int bitsPerPixel = 32;
        std::vector<std::uint32_t> palette;  // the screen's colours at 8 bits or fewer
        Bytes png;                           // nullptr while it was still being encoded
    };

    X11Clipboard(Display* dpy, const X11Atoms& atoms, Window window, Pump pump);

    // Takes the selection as of the server time t (that of the input that asked for it);
    // false if it stays elsewhere.
    bool Take(Time t);
    // A fresh server time, waited for through the pump: for a process that has no input.
    Time ServerTime();
    bool Owned() const { return owned_; }
    void Clear();
    void SetText(const std::string& utf8);
    // Shares the pixels; the PNG is encoded ahead on a worker thread, the BMP when it is first
    // asked for (platform/clipboard/PictureFiles.h).
    void SetPicture(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel, std::vector<std::uint32_t> palette);

    // Asks for the text without waiting: done runs from Service() with the text, or with an
    // empty one when there is none or it was refused (not text, too large, too slow).
    void RequestText(TextDone done);

    // At exit: a keeper process takes the selection over and serves the values from then on,
    // handing them to a clipboard manager if one runs. Returns once the keeper owns it (or
    // could not start), so the program never waits for a manager.
    void HandOver();
    // The keeper's side: takes the values, holding a picture only as its PNG from then on and
    // making the BMP from it when asked.
    void Keep(Contents values);
    void AskManagerToSave();  // SAVE_TARGETS to a running clipboard manager, not waited for

    // Handles the selection events and the property changes of transfers; true when ev was one.
    bool HandleEvent(const XEvent& ev);
    // The earliest moment Service() has something to do, if any.
    std::optional<Clock::time_point> NextDeadline() const;
    // Drops stalled transfers, answers requests that waited for the picture's encoding and
    // ends finished or overdue reads.
    void Service();

private:
    struct Transfer {  // one INCR transfer to one requestor property
        Window requestor;
        Atom property, type;
        Bytes data;  // shared with the value and every other transfer of it
        std::size_t offset = 0;
        Clock::time_point deadline;
    };
    struct Watch {       // a requestor window whose property changes we follow
        long savedMask;  // our own selection on it before, restored exactly
        int transfers = 0;
    };
    struct Read {  // text asked of another owner
        std::vector<TextDone> done;
        std::vector<Atom> targets;  // still to try, first is asked now
        bool incr = false, latin1 = false;
        std::string data;
        Clock::time_point deadline, giveUp;
        bool finished = false;
    };

    void OnRequest(const XSelectionRequestEvent& req);
    bool Ready(const XSelectionRequestEvent& req);
    bool Ready(Atom target);  // false while its file is being made, which it sees to
    bool Convert(Window requestor, Atom target, Atom property);
    void Send(Window requestor, Atom property, Atom type, int format, const unsigned char* data, std::size_t items);
    bool SendBytes(Window requestor, Atom property, Atom type, const Bytes& bytes);  // format 8
    void GiveUpFor(const Bytes& bytes);  // ends the transfers that keep bytes from fitting the budget
    bool WatchRequestor(Window w);
    void UnwatchRequestor(Window w);
    void EndTransfer(std::vector<Transfer>::iterator it);
    void OnPropertyDelete(const XPropertyEvent& ev);
    std::vector<Atom> Targets() const;
    Bytes TextBytes(Atom target);  // the text in that target's encoding, made once per text
    bool ReadPropertyOf(Window w, Atom property, Atom& type, int& format, std::vector<unsigned char>& data,
                        std::size_t limit);
    bool IsText(Atom type, int format) const;
    void AskOwner();
    void OnReadNotify(const XSelectionEvent& ev);
    void OnReadPiece();
    void FinishRead(bool ok);

    Display* dpy_;
    const X11Atoms& a_;
    Window window_;
    Pump pump_;
    std::size_t chunk_;

    bool owned_ = false;
    Time ownedSince_ = CurrentTime;
    std::optional<std::string> text_;
    Bytes utf8_, latin1_;
    PictureFiles picture_;
    TransferBudget budget_;
    std::vector<XSelectionRequestEvent> waitingForPicture_;
    std::vector<Transfer> transfers_;
    std::map<Window, Watch> watched_;

    std::optional<Read> read_;
    std::optional<Time> stamp_;  // the server time we waited for
};

}  // namespace plat
