// The screen and the pointer on KDE Plasma: the pointer from KWinPointerScript, the pixels
// from KWinScreenShot. It lives in the program's one wait: watch Fds(), call Dispatch() when
// one is readable or at NextDeadline(). Coordinates are relative to the primary output's
// top-left, whose place in KWin's global coordinates the backend gives.
// Reads never wait for KWin: a read answers from the latest picture of the area and asks for
// a new one when that is older than a probe tick; a square that follows the pointer (Follow)
// is taken anew at each move, so the probe's read finds it ready.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/dbus/DBusLink.h"
#include "platform/wayland/KWinPointerScript.h"
#include "platform/wayland/KWinScreenShot.h"

namespace plat {

class KWinScreenSource {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Starting, Running, Failed };
    using Frozen = std::function<void(std::shared_ptr<const PixelBuffer> picture, const std::string& error)>;

    // primary: the primary output in KWin's global (logical) coordinates.
    explicit KWinScreenSource(const TRect& primary, std::string busAddress = DBusLink::SessionBusAddress());
    ~KWinScreenSource();
    KWinScreenSource(const KWinScreenSource&) = delete;
    KWinScreenSource& operator=(const KWinScreenSource&) = delete;

    // Running once the script has reported the pointer and KWin has given a first picture;
    // Failed for good, with Reason() saying why (a refused screenshot names the desktop entry),
    // also when KWin refuses later or its captures keep failing.
    State Current() const { return state_; }
    const std::string& Reason() const { return reason_; }
    std::function<void(State)> onState;
    // The pointer moved, or a picture asked for by Read came.
    std::function<void()> onChange;
    // The program's name on the bus, which the script calls; empty without a bus.
    std::string BusName() const { return link_ ? link_->UniqueName() : std::string(); }
    // The name KWin knows the pointer script by; empty without one.
    std::string ScriptName() const { return script_ ? script_->Name() : std::string(); }
    // The primary output moved or was resized.
    void SetPrimary(const TRect& primary) { primary_ = primary; }

    std::vector<int> Fds() const;  // none once Failed
    void Dispatch();
    std::optional<Clock::time_point> NextDeadline() const;

    std::optional<TPoint> Pointer() const;
    // Copies src from the latest picture that holds it into dst at (dx, dy), clipped to dst;
    // black where there is none yet. Asks for a new one when it is older than kFresh.
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy);
    // Keeps a picture of the square of this size centred on the pointer, taken anew at each
    // move (one capture at a time), so that the probe's read finds it there. Empty: none.
    void Follow(TSize square);
    // Whether the latest picture holds src.
    bool Holds(const TRect& src) const;
    // Takes a picture of the whole primary output; done runs from a later Dispatch.
    void Freeze(Frozen done);

    static constexpr std::chrono::milliseconds kFresh{100};
    // Captures failing one after the other that end the route.
    static constexpr int kFailures = 5;

private:
    void Fail(const std::string& why);
    void Start(const std::string& kwin);
    void Check();
    void Refresh(TRect src);  // by value: it may be wanted_, which it clears
    TRect FollowedSquare() const;

    std::unique_ptr<DBusLink> link_;
    std::unique_ptr<KWinPointerScript> script_;
    std::unique_ptr<KWinScreenShot> shots_;
    TRect primary_;
    State state_ = State::Starting;
    std::string reason_;
    bool pictured_ = false;  // a first picture came

    TRect cacheRect_;  // primary coordinates of cache_
    PixelBuffer cache_;
    Clock::time_point cacheTime_;
    int failures_ = 0;  // captures failed since the last one that came
    TRect taking_;      // the area of the capture that is out; empty when none is
    TRect wanted_;      // asked for while a capture was out
    TSize follow_;
};

}  // namespace plat
