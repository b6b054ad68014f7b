// The CLIPBOARD selection: owned through a hidden window, it serves text (UTF8_STRING,
// text/plain;charset=utf-8, TEXT, STRING as Latin-1) and pictures (image/png, image/bmp) with
// TARGETS, TIMESTAMP, MULTIPLE and INCR for large values; at exit it hands its values to a
// clipboard manager. It also reads text that another program owns.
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

#include "platform/x11/X11Atoms.h"

namespace plat {

class X11Clipboard {
public:
    // Processes X events until done() holds or the time is up; false on timeout.
    using Pump = std::function<bool(const std::function<bool()>& done, int timeoutMs)>;

    X11Clipboard(Display* dpy, const X11Atoms& atoms, Window window, Pump pump);

    bool Own();  // takes the selection with a fresh server time; false if it stays elsewhere
    void Clear();
    void SetText(const std::string& utf8);
    void SetPicture(const PixelBuffer& picture, int bitsPerPixel);
    bool ReadText(std::string& utf8);  // ours, or converted from the owner (bounded wait)

    // Gives the values to a running clipboard manager and waits (bounded) until it has them.
    void HandOver();

    // Handles the selection events and the property changes of transfers; true when ev was one.
    bool HandleEvent(const XEvent& ev);
    // The earliest moment a stalled transfer must be dropped, if any is running.
    std::optional<std::chrono::steady_clock::time_point> NextDeadline() const;
    void DropStalledTransfers();

private:
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;
    struct Transfer {  // one INCR transfer to one requestor property
        Window requestor;
        Atom property, type;
        Bytes data;  // shared with the encoded value, which may be replaced meanwhile
        std::size_t offset = 0;
        std::chrono::steady_clock::time_point deadline;
    };

    Time ServerTime();
    void OnRequest(const XSelectionRequestEvent& req);
    bool Convert(Window requestor, Atom target, Atom property);
    void Send(Window requestor, Atom property, Atom type, int format, const unsigned char* data, std::size_t items);
    void Send(Window requestor, Atom property, Atom type, const Bytes& bytes);  // format 8
    void OnPropertyDelete(const XPropertyEvent& ev);
    std::vector<Atom> Targets() const;
    const Bytes& Encoded(Atom target);
    bool ReadPropertyOf(Window w, Atom property, Atom& type, std::vector<unsigned char>& data, bool remove);
    bool ConvertFromOwner(Atom target);  // asks the owner for target into our property

    Display* dpy_;
    const X11Atoms& a_;
    Window window_;
    Pump pump_;
    std::size_t chunk_;

    bool owned_ = false;
    Time ownedSince_ = CurrentTime;
    std::optional<std::string> text_;
    std::optional<PixelBuffer> picture_;
    int pictureBits_ = 32;
    std::map<Atom, Bytes> encoded_;  // pictures, encoded on first request
    std::vector<Transfer> transfers_;

    // Waits of our own: the server time, a conversion we asked for, the manager's answer.
    std::optional<Time> stamp_;
    std::optional<Atom> converted_;   // property of the SelectionNotify we waited for (None: refused)
    Atom convertSelection_ = None, convertTarget_ = None;
    bool selectionChanged_ = false;  // a new piece of an incremental transfer to us arrived
};

}  // namespace plat
