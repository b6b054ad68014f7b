/*
 * Creates a background layer surface on the primary output that is never drawn, and reads the
 * compositor's configure events to learn the area that other surfaces' exclusive zones leave free.
 * The layer surface is anchored to all four edges, asks for size 0x0 and reserves no zone of its
 * own. Configure acknowledges each event and stores the size that Size returns. The wl_surface and
 * its layer role live exactly as long as the object.
 */
#include "platform/wayland/WaylandWorkArea.h"

#include "layer-shell-client-protocol.h"

namespace plat {

WaylandWorkArea::WaylandWorkArea(WaylandDisplay& display)
    : surface_(wl_compositor_create_surface(display.Compositor())) {
    const WaylandOutputs::Output* primary = display.Outputs().Primary();
    // With no primary output a null output is passed, which leaves the choice of output to the
    // compositor.
    layer_ = zwlr_layer_shell_v1_get_layer_surface(display.LayerShell(), surface_, primary ? primary->output : nullptr,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "tintorel-work-area");
    // The listener is static because the proxy keeps a pointer to it; `this` goes along as data so
    // the static callbacks find the object.
    static const zwlr_layer_surface_v1_listener listener = {Configure, Closed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // A size of 0x0 with opposite edges anchored lets the compositor stretch the surface over the
    // area it allows.
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    // A zero zone reserves nothing, but the surface is still kept clear of other surfaces' zones,
    // which is what makes its size the work area.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);
    // No input: a surface without a buffer is never shown, but it must not take any either.
    wl_region* none = wl_compositor_create_region(display.Compositor());
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
    // This first commit has no buffer and asks for the first configure; until that arrives size_
    // stays empty.
    wl_surface_commit(surface_);
}

WaylandWorkArea::~WaylandWorkArea() {
    zwlr_layer_surface_v1_destroy(layer_);
    wl_surface_destroy(surface_);
}

void WaylandWorkArea::Configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w,
                                std::uint32_t h) {
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    // For example, a 1920x1080 output with a 40-pixel panel configures 1920x1040.
    static_cast<WaylandWorkArea*>(data)->size_ = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

}  // namespace plat
