// The pointer on KDE Plasma: a small KWin script, loaded over the session bus
// (org.kde.KWin /Scripting), that calls the program back on the bus each time the pointer
// moves. Only calls from KWin itself count. The script is unloaded when the object goes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/dbus/DBusLink.h"

namespace plat {

class KWinPointerScript {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Starting, Running, Failed };

    // Loads and starts the script through link, whose onMessage it takes. kwin: KWin's unique
    // name on the bus, the only sender whose calls count.
    KWinPointerScript(DBusLink& link, std::string kwin);
    ~KWinPointerScript();
    KWinPointerScript(const KWinPointerScript&) = delete;
    KWinPointerScript& operator=(const KWinPointerScript&) = delete;

    // Running once the script has reported the pointer the first time.
    State Current() const { return state_; }
    const std::string& Reason() const { return reason_; }
    std::function<void()> onChange;  // the pointer moved, or the state changed

    // Where the pointer is in KWin's global coordinates; nothing before the script reports.
    std::optional<TPoint> Pointer() const { return pointer_; }
    // The name KWin knows the script by.
    const std::string& Name() const { return pluginName_; }
    // Ends the start when the script does not report in time.
    void Dispatch();
    std::optional<Clock::time_point> NextDeadline() const { return reportBy_; }

    static constexpr std::chrono::milliseconds kCallTimeout{5000};
    // The object and interface the script calls.
    static constexpr const char* kPath = "/org/tintorel/Pointer";
    static constexpr const char* kInterface = "org.tintorel.Pointer";

private:
    void Fail(const std::string& why);
    void CallScripting(const char* method, const std::function<void(DBusMessageIter*)>& fill,
                       std::function<void(DBusMessage*)> done);
    bool OnMessage(DBusMessage* m);

    DBusLink& link_;
    std::string kwin_;
    std::string pluginName_, file_;
    bool loaded_ = false;
    State state_ = State::Starting;
    std::string reason_;
    std::optional<Clock::time_point> reportBy_;
    std::optional<TPoint> pointer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace plat
