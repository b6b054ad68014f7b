// A surface in one of the layers of the primary output (layer shell): placed by anchors and
// margins against the output's usable area, optionally reserving an exclusive zone. It keeps
// a copy of what was presented and commits it in a released buffer, with the damage, paced
// by frame callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/wayland/WaylandBufferPair.h"
#include "platform/wayland/WaylandDisplay.h"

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

    // The display must offer the layer shell.
    WaylandLayerSurface(WaylandDisplay& display, std::string nameSpace);
    ~WaylandLayerSurface();
    WaylandLayerSurface(const WaylandLayerSurface&) = delete;
    WaylandLayerSurface& operator=(const WaylandLayerSurface&) = delete;

    wl_surface* Surface() const { return surface_; }
    // Shows the surface with this placement (again, if it changed), or hides it.
    void Place(const Placement& placement);
    void Hide();
    bool Shown() const { return layer_ != nullptr; }
    // The size the compositor gave; empty until the first configure.
    TSize Size() const { return configured_; }
    bool Configured() const { return configured_.cx > 0 && configured_.cy > 0; }
    bool Closed() const { return closed_; }

    // Copies the rectangle from of pixels to at in the surface's copy and marks it damaged.
    void Present(const PixelBuffer& pixels, const TRect& from, TPoint at);
    // Sends the damaged part in a free buffer. Without one, or before the previous frame
    // was shown, it goes with the next frame callback or release.
    void Commit();
    const PixelBuffer& Contents() const { return contents_; }

private:
    static void Configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t w, std::uint32_t h);
    static void OnClosed(void* data, zwlr_layer_surface_v1*);
    static void FrameDone(void* data, wl_callback* cb, std::uint32_t);
    void Resize(TSize size);  // the contents, keeping what fits

    WaylandDisplay& display_;
    std::string nameSpace_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wl_callback* frame_ = nullptr;
    WaylandBufferPair buffers_;
    Placement placement_;
    TSize configured_;
    PixelBuffer contents_;
    TRect damage_;  // since the last commit
    // What each buffer misses of the contents: the damage since it was last written. A buffer
    // not listed is new and gets all of it.
    std::map<const WaylandShmBuffer*, TRect> owed_;
    bool closed_ = false;
};

}  // namespace plat
