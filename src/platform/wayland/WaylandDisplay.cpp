/*
 * Connects to a compositor, binds each recognised registry global at the lower of the offered
 * version and a fixed ceiling, and passes outputs on to WaylandOutputs. Open must finish two round
 * trips before the object is used; Global and GlobalRemove then keep running from the registry
 * listener for its whole life. Waiting follows libwayland's prepare_read / read_events /
 * cancel_read sequence, polled together with any extra descriptors. lost_ records the first
 * connection failure, and every later dispatch call returns false at once.
 */
#include "platform/wayland/WaylandDisplay.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "layer-shell-client-protocol.h"
#include "screencopy-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-foreign-client-protocol.h"
#include "xdg-output-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace plat {

namespace {

template <class T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
        std::uint32_t wanted) {
    // Binding at the smaller version keeps the proxy within what the generated code handles:
    // wl_compositor offered at 6 with 4 wanted is bound at 4, offered at 3 it is bound at 3.
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

}  // namespace

std::unique_ptr<WaylandDisplay> WaylandDisplay::Open(const char* name, std::string& error) {
    // Without a runtime folder libwayland would say so on stderr itself, next to our message.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* target = name ? name : std::getenv("WAYLAND_DISPLAY");
    // Fails early only when none of the ways to reach a socket applies: an inherited
    // WAYLAND_SOCKET, a non-empty runtime folder, or a display name that is an absolute path.
    if (!std::getenv("WAYLAND_SOCKET") && (!runtime || !*runtime) && !(target && target[0] == '/')) {
        error = "cannot connect to the Wayland display: XDG_RUNTIME_DIR is not set";
        return nullptr;
    }
    std::unique_ptr<WaylandDisplay> d(new WaylandDisplay);
    d->display_ = wl_display_connect(name);
    if (!d->display_) {
        error = std::string("cannot connect to the Wayland display: ") + std::strerror(errno);
        return nullptr;
    }
    d->outputs_ = std::make_unique<WaylandOutputs>();
    // The listener is static because its address must stay valid while the registry lives. d.get()
    // is the data, and the heap object keeps its address when the unique_ptr is returned.
    static const wl_registry_listener listener = {Global, GlobalRemove};
    d->registry_ = wl_display_get_registry(d->display_);
    wl_registry_add_listener(d->registry_, &listener, d.get());
    // The first round trip brings the globals, the second what the outputs say of themselves.
    if (!d->Roundtrip() || !d->Roundtrip()) {
        error = "the Wayland compositor closed the connection";
        return nullptr;
    }
    // Only these three are required; every other global may stay nullptr, and its getter then
    // returns nullptr to callers.
    if (!d->compositor_ || !d->shm_ || !d->wmBase_) {
        error = "the Wayland compositor offers no wl_compositor, wl_shm or xdg_wm_base";
        return nullptr;
    }
    return d;
}

// A failed connect leaves display_ null, and nothing else was created.
WaylandDisplay::~WaylandDisplay() {
    if (!display_) return;
    // Outputs go first, while the registry and connection they were bound through still exist.
    outputs_.reset();
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (exporter_) zxdg_exporter_v2_destroy(exporter_);
    if (dataDevices_) wl_data_device_manager_destroy(dataDevices_);
    if (decorations_) zxdg_decoration_manager_v1_destroy(decorations_);
    if (outputManager_) zxdg_output_manager_v1_destroy(outputManager_);
    if (screenCopy_) zwlr_screencopy_manager_v1_destroy(screenCopy_);
    if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
    if (wmBase_) xdg_wm_base_destroy(wmBase_);
    if (shm_) wl_shm_destroy(shm_);
    if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    // Flushing sends the queued destroy requests before the socket closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandDisplay::Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version) {
    auto* d = static_cast<WaylandDisplay*>(data);
    const std::string i = interface;
    // Each !member test keeps the first global of its kind if a compositor advertises a second
    // one.
    if (i == wl_compositor_interface.name && !d->compositor_) {
        d->compositor_ = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    } else if (i == wl_subcompositor_interface.name && !d->subcompositor_) {
        d->subcompositor_ = Bind<wl_subcompositor>(registry, name, wl_subcompositor_interface, version, 1);
    } else if (i == wl_shm_interface.name && !d->shm_) {
        d->shm_ = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (i == wl_seat_interface.name && !d->seatName_) {
        d->seatName_ = name;
        d->seatVersion_ = version;
    } else if (i == xdg_wm_base_interface.name && !d->wmBase_) {
        d->wmBase_ = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 3);
        // Answering pings keeps the compositor from treating the client as unresponsive.
        static const xdg_wm_base_listener listener = {Ping};
        xdg_wm_base_add_listener(d->wmBase_, &listener, d);
    } else if (i == zwlr_layer_shell_v1_interface.name && !d->layerShell_) {
        // Version 3 is the first with destroy; 4 brings the on-demand keyboard.
        if (version >= 3)
            d->layerShell_ = Bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 4);
    } else if (i == zwlr_screencopy_manager_v1_interface.name && !d->screenCopy_) {
        d->screenCopy_ =
            Bind<zwlr_screencopy_manager_v1>(registry, name, zwlr_screencopy_manager_v1_interface, version, 1);
    } else if (i == zxdg_output_manager_v1_interface.name && !d->outputManager_) {
        d->outputManager_ = Bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface, version, 3);
        d->outputs_->UseManager(d->outputManager_);
    } else if (i == zxdg_decoration_manager_v1_interface.name && !d->decorations_) {
        d->decorations_ =
            Bind<zxdg_decoration_manager_v1>(registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (i == zxdg_exporter_v2_interface.name && !d->exporter_) {
        d->exporter_ = Bind<zxdg_exporter_v2>(registry, name, zxdg_exporter_v2_interface, version, 1);
    } else if (i == wp_viewporter_interface.name && !d->viewporter_) {
        d->viewporter_ = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
        d->outputs_->SetScaled(true);
    } else if (i == wl_data_device_manager_interface.name && !d->dataDevices_) {
        d->dataDevices_ = Bind<wl_data_device_manager>(registry, name, wl_data_device_manager_interface, version, 3);
    } else if (i == wl_output_interface.name) {
        // Every wl_output is added, with no first-only test, since there can be several.
        d->outputs_->Add(registry, name, version);
    } else if (i.rfind("org_kde_kwin_", 0) == 0) {
        d->kwin_ = true;
    }
}

// Only outputs are forgotten when a global goes away; other bound globals stay as they are.
void WaylandDisplay::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    static_cast<WaylandDisplay*>(data)->outputs_->Remove(name);
}

wl_seat* WaylandDisplay::BindSeat() {
    // A name of 0 means no seat was announced. Each call creates a new proxy at most at version 5.
    return seatName_ ? Bind<wl_seat>(registry_, seatName_, wl_seat_interface, seatVersion_, 5) : nullptr;
}

void WaylandDisplay::Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }

bool WaylandDisplay::Roundtrip() {
    if (!lost_ && wl_display_roundtrip(display_) < 0) lost_ = true;
    return !lost_;
}

bool WaylandDisplay::DispatchPending() {
    if (lost_) return false;
    // EAGAIN from flush means the socket buffer is full and the rest goes out later, so it is not
    // a lost connection.
    if (wl_display_dispatch_pending(display_) < 0 || (wl_display_flush(display_) < 0 && errno != EAGAIN)) lost_ = true;
    return !lost_;
}

bool WaylandDisplay::WaitAndDispatch(std::optional<Clock::time_point> deadline, std::vector<pollfd>* others) {
    if (lost_) return false;
    // prepare_read refuses while the queue still holds events, so those are dispatched until it
    // succeeds. !(lost_ = true) sets the flag and returns false.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return !(lost_ = true);
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        // A successful prepare_read must be matched by a read or a cancel.
        wl_display_cancel_read(display_);
        return !(lost_ = true);
    }
    int timeout = -1;
    if (deadline) {
        // Rounding up keeps a deadline 0.3 ms away from giving a 0 ms busy poll; 2.3 ms gives 3. A
        // past deadline clamps to 0, and the upper clamp keeps the value within int.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }
    // The display's descriptor is first, so each extra descriptor sits at i + 1 and its revents
    // are copied back by that index.
    std::vector<pollfd> fds{{wl_display_get_fd(display_), POLLIN, 0}};
    if (others) fds.insert(fds.end(), others->begin(), others->end());
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (others)
        for (std::size_t i = 0; i < others->size(); ++i) (*others)[i].revents = ready > 0 ? fds[i + 1].revents : 0;
    const pollfd& pfd = fds[0];
    // Hang-up and error also go to read_events, so the failure shows up through its result.
    if (ready > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(display_) < 0) return !(lost_ = true);
    } else {
        wl_display_cancel_read(display_);
        // EINTR is not a loss: the read is cancelled, the pending queue is dispatched, and the
        // function returns true.
        if (ready < 0 && errno != EINTR) return !(lost_ = true);
    }
    return DispatchPending();
}

// Pending events are dispatched first, so done() may already hold. WaitAndDispatch returns true on
// a timeout, so the clock check before each wait is what ends the loop.
bool WaylandDisplay::DispatchUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    if (!DispatchPending()) return false;
    while (!done()) {
        if (Clock::now() >= deadline || !WaitAndDispatch(deadline)) return false;
    }
    return true;
}

}  // namespace plat
