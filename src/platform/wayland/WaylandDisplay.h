// The connection to a Wayland compositor: the globals the program binds (each at the version
// it is written for, or absent when the compositor has none), the outputs, and waiting for
// events with a deadline. The backend's other pieces reach the compositor through this.
#pragma once

#include <poll.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wayland/WaylandOutputs.h"

struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_decoration_manager_v1;
struct zxdg_exporter_v2;
struct wp_viewporter;

namespace plat {

class WaylandDisplay {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to name (nullptr: $WAYLAND_DISPLAY) and binds the globals; nullptr with error
    // set when there is no compositor to talk to or it lacks what every window needs.
    static std::unique_ptr<WaylandDisplay> Open(const char* name, std::string& error);
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    wl_display* Display() const { return display_; }
    wl_compositor* Compositor() const { return compositor_; }
    wl_subcompositor* Subcompositor() const { return subcompositor_; }
    wl_shm* Shm() const { return shm_; }
    // A new proxy for the seat, whose listener sees its first events; nullptr without a seat.
    wl_seat* BindSeat();
    xdg_wm_base* WmBase() const { return wmBase_; }
    // Offered by some compositors only; nullptr elsewhere.
    zwlr_layer_shell_v1* LayerShell() const { return layerShell_; }
    // The compositor is KWin (it offers its own globals), for what only it does its own way.
    bool KWin() const { return kwin_; }
    zwlr_screencopy_manager_v1* ScreenCopy() const { return screenCopy_; }
    zxdg_decoration_manager_v1* Decorations() const { return decorations_; }
    wl_data_device_manager* DataDevices() const { return dataDevices_; }
    zxdg_exporter_v2* Exporter() const { return exporter_; }
    // Surfaces shown at a size other than their buffer's: drawn at the output's scale.
    wp_viewporter* Viewporter() const { return viewporter_; }
    WaylandOutputs& Outputs() { return *outputs_; }

    // Sends what is queued and handles what has arrived, without waiting. False once the
    // connection is lost.
    bool DispatchPending();
    // Handles events until done() holds, the deadline passes (false) or the connection is lost
    // (false).
    bool DispatchUntil(const std::function<bool()>& done, Clock::time_point deadline);
    // Waits until events arrive, one of the other descriptors is ready (their revents say
    // which) or the deadline passes, and handles the events; false once the connection is lost.
    bool WaitAndDispatch(std::optional<Clock::time_point> deadline, std::vector<pollfd>* others = nullptr);
    bool Roundtrip();
    bool Lost() const { return lost_; }

private:
    WaylandDisplay() = default;
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void Ping(void* data, xdg_wm_base* base, std::uint32_t serial);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    std::uint32_t seatName_ = 0, seatVersion_ = 0;
    xdg_wm_base* wmBase_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_screencopy_manager_v1* screenCopy_ = nullptr;
    zxdg_output_manager_v1* outputManager_ = nullptr;
    zxdg_decoration_manager_v1* decorations_ = nullptr;
    wl_data_device_manager* dataDevices_ = nullptr;
    zxdg_exporter_v2* exporter_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    std::unique_ptr<WaylandOutputs> outputs_;
    bool lost_ = false;
    bool kwin_ = false;
};

}  // namespace plat
