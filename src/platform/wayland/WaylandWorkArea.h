// The usable part of the primary output, what other surfaces' exclusive zones (a panel) leave:
// the size the compositor gives a layer surface anchored to every edge, which is never drawn.
// The protocol tells the size, not which edges the zones are at: they are taken to be at the
// bottom and the right, where the panels of the desktops with a layer shell sit by default.
#pragma once

#include "platform/wayland/WaylandDisplay.h"

struct zwlr_layer_surface_v1;

namespace plat {

class WaylandWorkArea {
public:
    explicit WaylandWorkArea(WaylandDisplay& display);  // the display must offer the layer shell
    ~WaylandWorkArea();
    WaylandWorkArea(const WaylandWorkArea&) = delete;
    WaylandWorkArea& operator=(const WaylandWorkArea&) = delete;

    // The usable size; empty until the compositor has said.
    TSize Size() const { return size_; }

private:
    static void Configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w,
                          std::uint32_t h);
    static void Closed(void*, zwlr_layer_surface_v1*) {}

    wl_surface* surface_;
    zwlr_layer_surface_v1* layer_;
    TSize size_;
};

}  // namespace plat
