/*
 * Takes pictures of the screen through KWin's ScreenShot2 CaptureArea: each Capture opens a
 * nonblocking pipe, hands KWin its write end and keeps a record keyed by a rising id. A capture
 * that succeeds needs both KWin's reply, which gives width, height, stride and format, and the end
 * of the pipe, which Dispatch drains in 64 KiB chunks; whichever comes second finishes it. Finish
 * converts the raw pixels to the asked size, removes the record and runs done. A deadline per
 * capture, checked in Dispatch, and the destructor finish anything left with an error.
 */
#include "platform/wayland/KWinScreenShot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

// QImage's formats that KWin sends for the screen: 32 bits a pixel, little-endian.
enum : std::uint32_t {
    // KnownFormat relies on these values forming two runs, 4 to 6 and 16 to 18.
    kRGB32 = 4,
    kARGB32 = 5,
    kARGB32Premultiplied = 6,  // B G R A in memory
    kRGBX8888 = 16,
    kRGBA8888 = 17,
    kRGBA8888Premultiplied = 18,  // R G B A in memory
};

// E.g. 16 passes and 7 does not; every accepted format is read as four bytes a pixel.
bool KnownFormat(std::uint32_t f) {
    return (f >= kRGB32 && f <= kARGB32Premultiplied) || (f >= kRGBX8888 && f <= kRGBA8888Premultiplied);
}

// The largest picture taken: far beyond any screen, small enough that a bad answer cannot
// make us ask for all memory.
constexpr std::uint32_t kMaxSide = 16384;

}  // namespace

// Finish erases the entry it is given, so the loop ends, and each pending done runs with this
// error.
KWinScreenShot::~KWinScreenShot() {
    while (!captures_.empty()) Finish(captures_.begin(), "the program is ending");
}

void KWinScreenShot::Capture(const TRect& area, Done done) {
    // Here and on a pipe failure done runs before Capture returns, not from Dispatch.
    if (area.IsEmpty()) {
        done({}, "nothing to capture");
        return;
    }
    int ends[2];
    // Nonblocking so Dispatch's reads stop with EAGAIN instead of waiting on KWin; close-on-exec
    // keeps both ends out of child processes.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        done({}, "no pipe for the screenshot");
        return;
    }
    dbus::Message call(dbus_message_new_method_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                    "org.kde.KWin.ScreenShot2", "CaptureArea"));
    DBusMessageIter args;
    dbus_message_iter_init_append(call.get(), &args);
    dbus::AppendBasic<dbus_int32_t>(&args, DBUS_TYPE_INT32, area.left);
    dbus::AppendBasic<dbus_int32_t>(&args, DBUS_TYPE_INT32, area.top);
    dbus::AppendBasic<dbus_uint32_t>(&args, DBUS_TYPE_UINT32, std::uint32_t(area.Width()));
    dbus::AppendBasic<dbus_uint32_t>(&args, DBUS_TYPE_UINT32, std::uint32_t(area.Height()));
    dbus::Options options(&args);
    options.Add("include-cursor", "b",
                [](DBusMessageIter* v) { dbus::AppendBasic<dbus_bool_t>(v, DBUS_TYPE_BOOLEAN, FALSE); });
    options.Add("native-resolution", "b",
                [](DBusMessageIter* v) { dbus::AppendBasic<dbus_bool_t>(v, DBUS_TYPE_BOOLEAN, FALSE); });
    options.Close();
    // With our write end closed once the message holds its copy, the read end reaches end of file
    // after KWin closes its own.
    dbus::AppendBasic<int>(&args, DBUS_TYPE_UNIX_FD, ends[1]);  // the message holds its own copy
    ::close(ends[1]);

    // Pre-increment: ids start at 1 and are never reused, so a late reply cannot land on a newer
    // capture.
    const std::uint64_t id = ++lastId_;
    Capture_* c = &captures_[id];
    c->size = {area.Width(), area.Height()};
    c->pipe = ends[0];
    // One deadline covers both the reply and the pipe.
    c->deadline = Clock::now() + kTimeout;
    c->done = std::move(done);
    // The answer may come after the capture has timed out, or after we are gone.
    link_.Call(std::move(call), kTimeout,
               [this, id, alive = std::weak_ptr<int>(alive_)](DBusMessage* reply, const std::string& error) {
                   if (alive.expired()) return;
                   const auto found = captures_.find(id);
                   // A missing id is a capture already finished, by timeout or error; its reply is
                   // ignored.
                   if (found == captures_.end()) return;
                   const auto c = found;
                   if (!reply) return Finish(c, "KWin took no screenshot: " + error);
                   DBusMessageIter it;
                   if (!dbus_message_iter_init(reply, &it))
                       return Finish(c, "KWin's screenshot came without a description");
                   const auto width = dbus::OptionUint(&it, "width"), height = dbus::OptionUint(&it, "height"),
                              stride = dbus::OptionUint(&it, "stride"), format = dbus::OptionUint(&it, "format");
                   const auto type = dbus::OptionString(&it, "type");
                   if (!width || !height || !stride || !format || (type && *type != "raw"))
                       return Finish(c, "KWin's screenshot came without its size or format");
                   // Bounds before any size arithmetic: each side 1 to 16384, and a stride of at
                   // least four bytes a pixel, e.g. width 1920 needs at least 7680, and at most
                   // 65536.
                   if (!KnownFormat(*format) || *width == 0 || *height == 0 || *width > kMaxSide ||
                       *height > kMaxSide || *stride < *width * 4 || *stride > kMaxSide * 4)
                       return Finish(c, "KWin's screenshot is in a form we cannot read");
                   c->second.width = *width;
                   c->second.height = *height;
                   c->second.stride = *stride;
                   c->second.format = *format;
                   // If the pipe is already drained and closed, finish now; otherwise Dispatch
                   // finishes when it reaches the pipe's end.
                   c->second.answered = true;
                   if (c->second.pipe < 0) Finish(c, {});
               });
}

void KWinScreenShot::Finish(std::map<std::uint64_t, Capture_>::iterator at, const std::string& error) {
    Capture_* c = &at->second;
    // The pipe is still open only when finishing with an error before KWin's data ended.
    if (c->pipe >= 0) ::close(c->pipe);
    Done done = std::move(c->done);
    std::string why = error;
    PixelBuffer picture;
    if (why.empty()) {
        // The last row needs no stride padding: 1920×1080 at stride 7680 needs 7680·1079 + 7680 =
        // 8,294,400 bytes. An empty error comes only after the reply check, so height is at least
        // 1 and height - 1 cannot wrap.
        const std::size_t needed = std::size_t(c->stride) * (c->height - 1) + std::size_t(c->width) * 4;
        if (c->data.size() < needed) {
            why = "KWin's screenshot came short";
        } else {
            // The picture at the size asked for: a scaled screen gives more pixels, taken at the nearest.
            picture = PixelBuffer::Unfilled(c->size.cx, c->size.cy);
            const bool rgba = c->format >= kRGBX8888;
            for (std::int32_t y = 0; y < c->size.cy; ++y) {
                // Nearest source row is y·height/size.cy: asking 100×100 and getting 200×200, row
                // 10 reads source row 20, and column 10 likewise reads source column 20; equal
                // sizes copy one to one.
                const std::uint8_t* row = c->data.data() + std::size_t(y) * c->height / c->size.cy * c->stride;
                for (std::int32_t x = 0; x < c->size.cx; ++x) {
                    const std::uint8_t* p = row + std::size_t(x) * c->width / c->size.cx * 4;
                    // RGBA formats hold R, G, B in bytes 0 to 2, the others B, G, R; either way
                    // the result is 0x00RRGGBB with alpha dropped.
                    picture.at(x, y) = rgba ? std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]
                                            : std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                }
            }
        }
    }
    // The record is erased, with done moved out first, before done runs, so done sees this capture
    // gone from Busy() and Fds() and may start another.
    captures_.erase(at);
    done(std::move(picture), why);
}

// Only captures still waiting for data; one whose pipe ended before its reply has nothing to watch
// and waits on the reply or its deadline.
std::vector<int> KWinScreenShot::Fds() const {
    std::vector<int> fds;
    for (const auto& [id, c] : captures_)
        if (c.pipe >= 0) fds.push_back(c.pipe);
    return fds;
}

void KWinScreenShot::Dispatch() {
    const auto now = Clock::now();
    for (auto at = captures_.begin(); at != captures_.end();) {
        // Taken before Finish can erase at.
        auto next = std::next(at);
        Capture_* c = &at->second;
        if (c->pipe >= 0) {
            // Never more than the largest picture could need.
            const std::size_t limit = std::size_t(kMaxSide) * 4 * kMaxSide;
            std::uint8_t chunk[65536];
            for (;;) {
                // Reads until the pipe would block, so one Dispatch drains all KWin has written so
                // far.
                const ssize_t n = ::read(c->pipe, chunk, sizeof chunk);
                if (n > 0 && c->data.size() + std::size_t(n) <= limit) {
                    c->data.insert(c->data.end(), chunk, chunk + n);
                    continue;
                }
                // EAGAIN and EINTR leave the pipe open for the next Dispatch; zero, any other
                // error or data over the limit fall through to closing it.
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
                // The end, or more than any picture: KWin is done writing either way.
                ::close(c->pipe);
                c->pipe = -1;
                // Without the reply yet, the data waits in the record until the reply callback
                // finishes it.
                if (c->answered) Finish(at, {});
                break;
            }
        }
        at = next;
    }
    for (auto at = captures_.begin(); at != captures_.end();) {
        auto next = std::next(at);
        // Runs after the reads so data that came just in time still counts; captures finished
        // above are already gone from the map.
        if (at->second.deadline <= now) Finish(at, "KWin's screenshot did not come in time");
        at = next;
    }
}

// Earliest deadline of all pending captures, or none when none are pending.
std::optional<KWinScreenShot::Clock::time_point> KWinScreenShot::NextDeadline() const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, c] : captures_)
        if (!next || c.deadline < *next) next = c.deadline;
    return next;
}

}  // namespace plat
