// A pointer image of the program's own, shown while the pointer is over its surfaces: the
// crosshair of the probe and the capture, whose centre pixel is transparent so that the pixel
// under the pointer still shows (the compositor draws the pointer into its screen copies).
#pragma once

#include <memory>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandShmBuffer.h"

namespace plat {

class WaylandCursor {
public:
    // image: 0xAARRGGBB, alpha premultiplied as wl_shm asks; hotspot in the image.
    WaylandCursor(WaylandDisplay& display, const PixelBuffer& image, TPoint hotspot);
    ~WaylandCursor();
    WaylandCursor(const WaylandCursor&) = delete;
    WaylandCursor& operator=(const WaylandCursor&) = delete;

    // Shows it for the pointer, with the serial of the pointer's entry into our surface.
    void ShowOn(wl_pointer* pointer, std::uint32_t enterSerial);

    // A crosshair of black lines edged in white, size pixels across (odd), the centre pixel
    // left transparent; its hotspot is the centre.
    static PixelBuffer Crosshair(std::int32_t size);

private:
    wl_surface* surface_;
    std::unique_ptr<WaylandShmBuffer> buffer_;
    TPoint hotspot_;
};

}  // namespace plat
