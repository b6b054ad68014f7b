/*
 * Shows a transparent overlay surface over the whole output to learn where the pointer is, and
 * reads the screen around that point. Start places the surface, Handle records the pointer from
 * enter and motion events on it, Square copies the pixels through WaylandScreenDC, and Stop hides
 * the surface. Start and Stop both forget the last position, so Square is empty until a new event
 * arrives.
 */
#include "platform/wayland/WaylandProbeMode.h"

#include "platform/wayland/WaylandScreenDC.h"

namespace plat {

namespace {

// Side of the crosshair image; its hotspot is at 21 / 2 = 10 on both axes, the centre pixel.
constexpr std::int32_t kCrosshair = 21;

}  // namespace

WaylandProbeMode::WaylandProbeMode(WaylandDisplay& display)
    : display_(display),
      surface_(display, "tintorel-probe", WaylandLayerSurface::Look::Clear),
      crosshair_(display, WaylandCursor::Crosshair(kCrosshair), {kCrosshair / 2, kCrosshair / 2}) {}

// Returns early while shown, so a second Start keeps the recorded position.
void WaylandProbeMode::Start() {
    if (surface_.Shown()) return;
    WaylandLayerSurface::Placement p;
    using A = WaylandLayerSurface::Anchor;
    p.anchor = A::Top | A::Bottom | A::Left | A::Right;
    p.layer = WaylandLayerSurface::Layer::Overlay;
    p.keyboard = WaylandLayerSurface::Keyboard::Exclusive;
    p.exclusiveZone = -1;  // the whole output, panels included
    surface_.Place(p);
    // Forgets any position from an earlier session.
    pointer_.reset();
}

void WaylandProbeMode::Stop() {
    surface_.Hide();
    pointer_.reset();
}

// Events for other surfaces, or arriving while hidden, are left to the caller.
bool WaylandProbeMode::Handle(const SeatEvent& e, wl_pointer* pointer) {
    if (e.surface != surface_.Surface() || !surface_.Shown()) return false;
    using K = SeatEvent::Kind;
    if (e.kind == K::PointerEnter) crosshair_.ShowOn(pointer, e.serial);
    if (e.kind == K::PointerEnter || e.kind == K::PointerMove) {
        // The surface covers the primary output from its top-left corner.
        pointer_ = e.at;
    }
    return true;
}

// For side 5 with the pointer at (100, 100) the rectangle is (98, 98, 103, 103), centred; for an
// even side the pointer sits one past the middle.
PixelBuffer WaylandProbeMode::Square(std::int32_t side) {
    if (!pointer_ || side <= 0) return {};
    PixelBuffer square(side, side, 0);
    const TRect r{pointer_->x - side / 2, pointer_->y - side / 2, pointer_->x - side / 2 + side,
                  pointer_->y - side / 2 + side};
    WaylandScreenDC(display_).Read(r, square, 0, 0);
    return square;
}

}  // namespace plat
