// The clipboard through wl_data_device: the program's offer, served to each reader through
// the pipe it gives, without ever blocking (each reader on its own, dropped when it stalls),
// and the text of another program's offer read with a time and a size limit. Both go on in
// the program's wait: PollFds() says what to watch, Service() acts on what is ready.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <wayland-client.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard/TransferBudget.h"

namespace plat {

class PictureFiles;
class WaylandDisplay;

class WaylandClipboard {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;
    // The bytes of one format; nullptr while they are still being made (an encoder at work).
    using Provider = std::function<Bytes()>;
    struct Format {
        std::string mime;
        Provider bytes;
    };

    // manager nullptr: a compositor without a clipboard; every offer then fails. Takes over the
    // seat proxy (WaylandDisplay::BindSeat).
    WaylandClipboard(wl_data_device_manager* manager, wl_seat* seat);
    ~WaylandClipboard();
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    // Takes the selection with the serial of the input that asked for it; false when there
    // is no clipboard. The compositor may still refuse it (an old serial): Owned() turns false.
    bool Offer(std::vector<Format> formats, std::uint32_t serial);
    bool Owned() const { return source_ != nullptr; }

    // Asks for the text of the selection: done runs from Service() with it in UTF-8, or with
    // an empty one when there is none, it is not text, too large or too slow.
    void RequestText(std::function<void(const std::string&)> done);

    // At exit, where the clipboard would go with the program: a child process keeps the
    // connection and serves the offer until another program takes the clipboard. The program
    // hides its windows first; after this, nothing it sends reaches the compositor, so it can
    // end as usual at once. The keeper's pid; 0 when the program does not own the clipboard
    // or no keeper could be started. picture: the files the offer's picture formats come
    // from, if it has any; the keeper lets go of them as the program would.
    pid_t KeepAfterExit(WaylandDisplay& display, PictureFiles* picture = nullptr);

    // The descriptors to wait on (readers to write to, a paste to read from) and the earliest
    // moment Service() has to act regardless.
    void PollFds(std::vector<pollfd>& fds) const;
    std::optional<Clock::time_point> NextDeadline() const;
    void Service();

private:
    struct Writer {
        int fd;
        Provider provider;
        Bytes bytes;
        std::size_t offset = 0;
        Clock::time_point deadline;  // for the next piece
    };
    struct Read {
        std::vector<std::function<void(const std::string&)>> done;
        int fd;  // -1 before the owner was asked and after its answer
        std::string data;
        Clock::time_point deadline;
        bool finished;
    };
    struct Announced {
        wl_data_offer* offer;
        std::vector<std::string> mimes;
    };

    static void SourceTarget(void*, wl_data_source*, const char*) {}
    static void SourceSend(void* data, wl_data_source* source, const char* mime, std::int32_t fd);
    static void SourceCancelled(void* data, wl_data_source* source);
    static void DeviceDataOffer(void* data, wl_data_device*, wl_data_offer* offer);
    static void DeviceSelection(void* data, wl_data_device*, wl_data_offer* offer);
    static void OfferMime(void* data, wl_data_offer* offer, const char* mime);
    void StartRead();
    void FinishRead(bool ok);
    void DropSource();

    wl_seat* seat_;
    wl_data_device* device_ = nullptr;
    wl_data_device_manager* manager_;
    wl_data_source* source_ = nullptr;
    std::vector<Format> formats_;
    std::vector<Writer> writers_;  // oldest first
    TransferBudget budget_;
    std::vector<Announced> offers_;  // announced, not yet the selection or dropped
    std::optional<Announced> selection_;
    std::optional<Read> read_;
};

}  // namespace plat
