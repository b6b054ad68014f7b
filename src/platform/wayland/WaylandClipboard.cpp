#include "platform/wayland/WaylandClipboard.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clipboard/ClipboardLimits.h"
#include "platform/clipboard/PictureFiles.h"
#include "platform/clipboard/TransferBudget.h"
#include "platform/wayland/WaylandDisplay.h"

namespace plat {

namespace {

// A reader that still reads gets this long for each piece; one that has gone is dropped at once.
constexpr auto kPieceTimeout = kClipboardPieceTimeout;
constexpr auto kReadTimeout = kClipboardReadTimeout;
constexpr std::size_t kReadLimit = kClipboardReadLimit;
// The text types a paste asks for, best first.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

WaylandClipboard::WaylandClipboard(wl_data_device_manager* manager, wl_seat* seat) : seat_(seat), manager_(manager) {
    // A reader that closes its end early must not end the program.
    signal(SIGPIPE, SIG_IGN);
    if (!manager_ || !seat) return;
    device_ = wl_data_device_manager_get_data_device(manager_, seat);
    // Drags are not taken, but their events come (a null handler would end the program).
    static const wl_data_device_listener listener = {
        .data_offer = DeviceDataOffer,
        .enter = [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {},
        .leave = [](void*, wl_data_device*) {},
        .motion = [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
        .drop = [](void*, wl_data_device*) {},
        .selection = DeviceSelection};
    wl_data_device_add_listener(device_, &listener, this);
}

WaylandClipboard::~WaylandClipboard() {
    DropSource();
    for (const Announced& o : offers_) wl_data_offer_destroy(o.offer);
    if (selection_) wl_data_offer_destroy(selection_->offer);
    if (read_ && read_->fd >= 0) close(read_->fd);
    if (device_) wl_data_device_release(device_);
    if (seat_ && wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(seat_);
    else if (seat_)
        wl_seat_destroy(seat_);
}

bool WaylandClipboard::Offer(std::vector<Format> formats, std::uint32_t serial) {
    if (!device_) return false;
    DropSource();
    formats_ = std::move(formats);
    source_ = wl_data_device_manager_create_data_source(manager_);
    // Version 3 adds drag-and-drop events: KWin sends some of them for a selection too.
    static const wl_data_source_listener listener = {.target = SourceTarget,
                                                     .send = SourceSend,
                                                     .cancelled = SourceCancelled,
                                                     .dnd_drop_performed = [](void*, wl_data_source*) {},
                                                     .dnd_finished = [](void*, wl_data_source*) {},
                                                     .action = [](void*, wl_data_source*, std::uint32_t) {}};
    wl_data_source_add_listener(source_, &listener, this);
    for (const Format& f : formats_) wl_data_source_offer(source_, f.mime.c_str());
    wl_data_device_set_selection(device_, source_, serial);
    return true;
}

void WaylandClipboard::DropSource() {
    if (!source_) return;
    wl_data_source_destroy(source_);
    source_ = nullptr;
    formats_.clear();
}

void WaylandClipboard::SourceSend(void* data, wl_data_source*, const char* mime, std::int32_t fd) {
    auto* c = static_cast<WaylandClipboard*>(data);
    auto f = std::find_if(c->formats_.begin(), c->formats_.end(), [&](const Format& f) { return f.mime == mime; });
    if (f == c->formats_.end()) {
        close(fd);
        return;
    }
    NonBlocking(fd);
    c->writers_.push_back({fd, f->bytes, nullptr, 0, Clock::now() + kPieceTimeout});
}

void WaylandClipboard::SourceCancelled(void* data, wl_data_source* source) {
    auto* c = static_cast<WaylandClipboard*>(data);
    // Readers already served keep their copy; the source itself is replaced.
    if (c->source_ == source) c->DropSource();
}

void WaylandClipboard::DeviceDataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
    auto* c = static_cast<WaylandClipboard*>(data);
    // KWin tells every offer's drag-and-drop actions, a selection's too.
    static const wl_data_offer_listener listener = {.offer = OfferMime,
                                                    .source_actions = [](void*, wl_data_offer*, std::uint32_t) {},
                                                    .action = [](void*, wl_data_offer*, std::uint32_t) {}};
    c->offers_.push_back({offer, {}});
    wl_data_offer_add_listener(offer, &listener, c);
}

void WaylandClipboard::OfferMime(void* data, wl_data_offer* offer, const char* mime) {
    auto* c = static_cast<WaylandClipboard*>(data);
    for (Announced& o : c->offers_)
        if (o.offer == offer) o.mimes.emplace_back(mime);
}

void WaylandClipboard::DeviceSelection(void* data, wl_data_device*, wl_data_offer* offer) {
    auto* c = static_cast<WaylandClipboard*>(data);
    if (c->selection_) wl_data_offer_destroy(c->selection_->offer);
    c->selection_.reset();
    auto it = std::find_if(c->offers_.begin(), c->offers_.end(), [&](const Announced& o) { return o.offer == offer; });
    if (it != c->offers_.end()) {
        c->selection_ = *it;
        c->offers_.erase(it);
    }
}

void WaylandClipboard::RequestText(std::function<void(const std::string&)> done) {
    if (!read_) {
        read_ = Read{{}, -1, {}, Clock::now() + kReadTimeout, false};
        read_->done.push_back(std::move(done));
        StartRead();
    } else {
        read_->done.push_back(std::move(done));  // the paste under way answers it too
    }
}

void WaylandClipboard::StartRead() {
    if (!selection_) return FinishRead(false);
    const std::vector<std::string>& mimes = selection_->mimes;
    const char* const* type = std::find_if(std::begin(kTextTypes), std::end(kTextTypes), [&](const char* t) {
        return std::find(mimes.begin(), mimes.end(), t) != mimes.end();
    });
    int pipe[2];
    if (type == std::end(kTextTypes) || pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) return FinishRead(false);
    wl_data_offer_receive(selection_->offer, *type, pipe[1]);
    close(pipe[1]);
    read_->fd = pipe[0];
}

void WaylandClipboard::FinishRead(bool ok) {
    if (read_->fd >= 0) close(read_->fd);
    read_->fd = -1;
    if (!ok) read_->data.clear();
    read_->finished = true;  // answered from Service(), never from inside the request
}

pid_t WaylandClipboard::KeepAfterExit(WaylandDisplay& display, PictureFiles* picture) {
    if (!Owned() || !display.DispatchPending()) return 0;
    wl_display_flush(display.Display());
    const pid_t child = fork();
    if (child < 0) return 0;
    const int connection = wl_display_get_fd(display.Display());
    if (child > 0) {
        // The connection is the child's now: what the program still sends goes nowhere, and it
        // reads an end of file.
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            dup3(null, connection, O_CLOEXEC);
            close(null);
        }
        return child;
    }
    // Not stopped with the program's terminal or process group, nor holding its output open.
    setsid();
    if (const int null = open("/dev/null", O_RDWR); null >= 0) {
        for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
        if (null > 2) close(null);
    }
    if (chdir("/") != 0) _exit(1);  // holds no folder of the user's busy
    prctl(PR_SET_NAME, "tintorel-keeper");
    // What the program freed but its allocator kept goes back: this copy of the program's
    // memory is the keeper's for as long as it serves.
    if (picture) picture->Trim();
    malloc_trim(0);
    while (Owned() || !writers_.empty()) {
        std::vector<pollfd> fds;
        PollFds(fds);
        std::optional<Clock::time_point> until = NextDeadline();
        if (auto due = picture ? picture->NextDeadline() : std::nullopt) until = until ? std::min(*until, *due) : *due;
        if (!display.WaitAndDispatch(until, &fds)) break;
        Service();
        if (picture && picture->NextDeadline() && Clock::now() >= *picture->NextDeadline()) {
            picture->Trim();
            malloc_trim(0);
        }
    }
    _exit(0);
}

void WaylandClipboard::PollFds(std::vector<pollfd>& fds) const {
    for (const Writer& w : writers_) fds.push_back({w.fd, POLLOUT, 0});
    if (read_ && read_->fd >= 0) fds.push_back({read_->fd, POLLIN, 0});
}

std::optional<WaylandClipboard::Clock::time_point> WaylandClipboard::NextDeadline() const {
    std::optional<Clock::time_point> next;
    auto earliest = [&](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
    for (const Writer& w : writers_) earliest(w.bytes ? w.deadline : Clock::now() + std::chrono::milliseconds(5));
    if (read_) earliest(read_->finished ? Clock::now() : read_->deadline);
    return next;
}

void WaylandClipboard::Service() {
    const auto now = Clock::now();
    // A reader that starts gets its file; the oldest readers of other files make room for it.
    for (Writer& w : writers_) {
        if (w.bytes || w.fd < 0 || !(w.bytes = w.provider())) continue;
        std::vector<TransferBudget::File> held;
        for (const Writer& o : writers_)
            if (&o != &w && o.bytes && o.fd >= 0) held.push_back(o.bytes.get());
        for (TransferBudget::File f : budget_.ToGiveUp(held, w.bytes.get()))
            for (Writer& o : writers_)
                if (&o != &w && o.fd >= 0 && o.bytes.get() == f) {
                    close(o.fd);
                    o.fd = -1;
                }
    }
    std::erase_if(writers_, [&](Writer& w) {
        if (w.fd < 0) return true;                       // given up for a newer reader
        if (!w.bytes && now < w.deadline) return false;  // still being made
        if (!w.bytes) {
            close(w.fd);
            return true;
        }
        while (w.offset < w.bytes->size()) {
            const ssize_t n = write(w.fd, w.bytes->data() + w.offset, w.bytes->size() - w.offset);
            if (n > 0) {
                w.offset += std::size_t(n);
                w.deadline = now + kPieceTimeout;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN && now < w.deadline) return false;  // the reader is slow
            break;                                                           // gone, or stalled too long
        }
        close(w.fd);
        return true;
    });
    if (!read_) return;
    if (!read_->finished) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read_->fd >= 0 ? read(read_->fd, chunk, sizeof chunk) : -1;
            if (n > 0) {
                read_->data.append(chunk, std::size_t(n));
                if (read_->data.size() > kReadLimit) {
                    FinishRead(false);
                    break;
                }
            } else if (n == 0) {
                FinishRead(true);
                break;
            } else if (errno == EINTR) {
                continue;
            } else {
                if (errno != EAGAIN || now >= read_->deadline) FinishRead(false);
                break;
            }
        }
    }
    if (read_ && read_->finished) {
        Read done = std::move(*read_);
        read_.reset();
        for (auto& answer : done.done) answer(done.data);
    }
}

}  // namespace plat
