// The screen and the pointer on GNOME: mutter's own screen cast (org.gnome.Mutter.ScreenCast on
// the session bus) of the primary monitor, with the pointer sent as metadata beside the frames,
// consumed as a PipeWire stream of at most 10 frames a second. Mutter sends a buffer only when
// the screen or the pointer changes, so a still screen costs nothing.
// It lives in the program's one wait: watch Fds(), call Dispatch() when one is readable or at
// NextDeadline(). Coordinates are relative to the primary monitor's top-left.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/dbus/DBusLink.h"
#include "platform/portal/PortalScreenCast.h"

struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;
struct spa_pod;

namespace plat {

class MutterScreenCast {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Starting, Running, Failed };

    // Starts asking mutter on the session bus at busAddress; the answers come through Dispatch.
    explicit MutterScreenCast(std::string busAddress = DBusLink::SessionBusAddress());
    // The same stream from the desktop portal's screen cast, started already: its session ends
    // with the cast, and mutter is not asked.
    explicit MutterScreenCast(PortalScreenCast::Started portal);
    bool ThroughPortal() const { return portal_; }
    ~MutterScreenCast();
    MutterScreenCast(const MutterScreenCast&) = delete;
    MutterScreenCast& operator=(const MutterScreenCast&) = delete;

    // Running once the first frame has come; Failed for good, with Reason() saying why. A cast
    // that mutter ends as the monitors change is started anew and stays Running meanwhile,
    // on its last frame.
    State Current() const { return state_; }
    const std::string& Reason() const { return reason_; }
    // Runs once when the state changes.
    std::function<void(State)> onState;
    // Runs when a buffer brought a new pointer position or new pixels.
    std::function<void()> onChange;

    std::vector<int> Fds() const;  // none once Failed
    void Dispatch();
    std::optional<Clock::time_point> NextDeadline() const;

    // Where the pointer is; nothing while it is off the primary monitor or not known yet.
    std::optional<TPoint> Pointer() const { return pointer_; }
    // Copies src out of the latest frame into dst at (dx, dy), clipped to dst; black outside
    // the frame, and everywhere before the first one.
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) const;
    // The latest frame as it is: the frozen picture of the primary monitor, shared, never
    // written again. nullptr before the first frame.
    std::shared_ptr<const PixelBuffer> Frozen() const { return frame_; }

    // How long mutter may take to answer a call, and to send the first frame once it has started.
    static constexpr std::chrono::milliseconds kCallTimeout{5000};
    static constexpr std::chrono::milliseconds kFirstFrameTimeout{10000};
    static constexpr int kMaxFramesPerSecond = 10;
    // How close a change of the monitors and the end of the cast are for the cast to be renewed;
    // another end is said that long after it came.
    static constexpr std::chrono::milliseconds kRenewWithin{2000};

private:
    void Fail(const std::string& why);
    // The running cast ended: renewed if the monitors changed about then, Failed otherwise.
    void Lose(const std::string& why);
    void Renew();
    // Lets the stream, the session and the bus go: at the end, and once failed.
    void Release();
    void ReleaseStream();
    void StopSession();
    void SetState(State s);
    void CallMutter(const std::string& path, const char* interface, const char* method,
                    std::function<void(DBusMessage*)> fill, std::function<void(DBusMessage*)> done);
    void Listen(const std::string& rule);
    void CreateSession();
    void RecordMonitor();
    void Start();
    bool OnSignal(DBusMessage* m);
    void ConnectStream(std::uint32_t node);
    void OnStreamState(int state, const char* error);
    void OnFormat(const spa_pod* format);
    void OnProcess();

    std::unique_ptr<DBusLink> link_;
    std::string mutter_;  // mutter's unique name on the bus, or the portal's
    bool portal_ = false;
    int pipewireFd_ = -1;  // the portal's connection to PipeWire, until the stream takes it
    std::string session_, stream_;
    State state_ = State::Starting;
    std::string reason_;
    std::optional<Clock::time_point> firstFrameBy_;
    struct Lost {
        std::string why;
        Clock::time_point at;
    };
    std::optional<Lost> lost_;
    std::optional<Clock::time_point> monitorsChanged_;
    bool renewing_ = false;  // started anew, no frame yet

    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* pwStream_ = nullptr;
    pw_registry* registry_ = nullptr;  // says when mutter's node goes
    std::uint32_t node_ = 0;
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    std::uint32_t format_ = 0;  // spa_video_format of the negotiated stream
    TSize size_;

    std::optional<TPoint> pointer_;
    std::shared_ptr<PixelBuffer> frame_;
};

}  // namespace plat
