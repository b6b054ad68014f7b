// Pictures of the screen on KDE Plasma through KWin's org.kde.KWin.ScreenShot2: an area in
// KWin's global coordinates, without the pointer, sent back through a pipe. KWin answers only
// programs whose installed desktop entry names the interface in
// X-KDE-DBUS-Restricted-Interfaces. Each capture runs in the program's one wait: watch Fds(),
// call Dispatch() when one is readable or at NextDeadline().
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/dbus/DBusLink.h"

namespace plat {

class KWinScreenShot {
public:
    using Clock = std::chrono::steady_clock;
    // The picture (empty on failure) and why there is none.
    using Done = std::function<void(PixelBuffer picture, const std::string& error)>;

    explicit KWinScreenShot(DBusLink& link) : link_(link) {}
    ~KWinScreenShot();
    KWinScreenShot(const KWinScreenShot&) = delete;
    KWinScreenShot& operator=(const KWinScreenShot&) = delete;

    // Asks for area; done runs from a later Dispatch (or from the destructor, with an error).
    void Capture(const TRect& area, Done done);
    bool Busy() const { return !captures_.empty(); }

    std::vector<int> Fds() const;
    void Dispatch();
    std::optional<Clock::time_point> NextDeadline() const;

    static constexpr std::chrono::milliseconds kTimeout{5000};

private:
    struct Capture_ {
        TSize size;
        int pipe = -1;  // our end, until KWin has written everything
        std::vector<std::uint8_t> data;
        bool answered = false;  // KWin's reply has come
        std::uint32_t width = 0, height = 0, stride = 0, format = 0;
        Clock::time_point deadline;
        Done done;
    };
    void Finish(std::map<std::uint64_t, Capture_>::iterator at, const std::string& error);

    DBusLink& link_;
    std::map<std::uint64_t, Capture_> captures_;
    std::uint64_t lastId_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace plat
