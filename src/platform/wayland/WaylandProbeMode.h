// The probe where no protocol tells the pointer's position (wlroots): a transparent surface
// over the whole primary output on the overlay layer takes the pointer and the keyboard, the
// pointer shows as the crosshair, and the square around it is copied from the screen. While
// it is on, clicks reach no other window.
#pragma once

#include <memory>
#include <optional>

#include "platform/wayland/WaylandCursor.h"
#include "platform/wayland/WaylandLayerSurface.h"
#include "platform/wayland/WaylandSeat.h"

namespace plat {

class WaylandProbeMode {
public:
    explicit WaylandProbeMode(WaylandDisplay& display);

    // Needs the layer shell and the screen copy; false without them.
    static bool Possible(const WaylandDisplay& display) { return display.LayerShell() && display.ScreenCopy(); }
    void Start();
    void Stop();
    bool On() const { return surface_.Shown() && surface_.Configured(); }
    wl_surface* Surface() const { return surface_.Surface(); }

    // Takes the seat's events for its surface (enter shows the crosshair); false for others.
    bool Handle(const SeatEvent& e, wl_pointer* pointer);
    // Where the pointer is, in screen coordinates; nothing until it has moved over the surface.
    std::optional<TPoint> Pointer() const { return pointer_; }
    // The side x side square of the screen centred on the pointer; empty when it cannot be read.
    PixelBuffer Square(std::int32_t side);

private:
    WaylandDisplay& display_;
    WaylandLayerSurface surface_;
    WaylandCursor crosshair_;
    std::optional<TPoint> pointer_;
};

}  // namespace plat
