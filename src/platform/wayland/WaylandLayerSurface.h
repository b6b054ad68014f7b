// A surface in one of the layers of the primary output (layer shell): placed by anchors and
// margins against the output's usable area, optionally reserving an exclusive zone. Sizes and
// margins are in pixels (WaylandOutputs::PixelScale); the compositor is told logical units.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandSurfaceContents.h"

struct zwlr_layer_surface_v1;

namespace plat {

class WaylandLayerSurface {
public:
    enum Anchor : std::uint32_t { Top = 1, Bottom = 2, Left = 4, Right = 8 };
    enum class Layer : std::uint32_t { Background = 0, Bottom = 1, Top = 2, Overlay = 3 };
    enum class Keyboard : std::uint32_t { None = 0, Exclusive = 1, OnDemand = 2 };

    struct Placement {
        std::uint32_t anchor = 0;
        Layer layer = Layer::Top;
        Keyboard keyboard = Keyboard::None;
        TSize size;  // 0 on an axis anchored at both its edges: the compositor's choice
        std::int32_t marginTop = 0, marginRight = 0, marginBottom = 0, marginLeft = 0;
        std::int32_t exclusiveZone = 0;  // -1: ignore other surfaces' zones
    };

    enum class Look {
        Opaque,
        Translucent,  // the pixels carry alpha (see WaylandSurfaceContents)
        Clear,        // shows nothing, only takes the pointer: one transparent pixel stretched
                      // over it, where the compositor can
    };

    // The display must offer the layer shell.
    WaylandLayerSurface(WaylandDisplay& display, std::string nameSpace, Look look = Look::Opaque);
    ~WaylandLayerSurface();
    WaylandLayerSurface(const WaylandLayerSurface&) = delete;
    WaylandLayerSurface& operator=(const WaylandLayerSurface&) = delete;

    wl_surface* Surface() const { return surface_; }
    // Shows the surface with this placement (again, if it changed), or hides it.
    void Place(const Placement& placement);
    void Hide();
    bool Shown() const { return layer_ != nullptr; }
    // The size the compositor gave, in pixels; empty until the first configure.
    TSize Size() const;
    bool Configured() const { return configured_.cx > 0 && configured_.cy > 0; }
    bool Closed() const { return closed_; }

    WaylandSurfaceContents& Contents() { return contents_; }

private:
    static void Configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t w, std::uint32_t h);
    static void OnClosed(void* data, zwlr_layer_surface_v1*);

    WaylandDisplay& display_;
    std::string nameSpace_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    WaylandSurfaceContents contents_;
    Placement placement_;
    TSize configured_;
    bool closed_ = false;
    bool clear_;  // Look::Clear
};

}  // namespace plat
