// Copies of what an output shows, through the wlroots screen copy: a region of one output
// into a wl_shm buffer of the compositor's choosing, then into the program's pixel layout.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandShmBuffer.h"

namespace plat {

class WaylandScreenCopy {
public:
    struct Copy {
        std::unique_ptr<WaylandShmBuffer> buffer;
        bool yInverted = false;  // the rows come bottom-up
    };

    explicit WaylandScreenCopy(WaylandDisplay& display) : display_(display) {}
    bool Available() const { return display_.ScreenCopy() != nullptr; }

    // region in the output's own logical coordinates; cursor: with the pointer drawn in. Waits
    // for the compositor up to timeout, handling other events meanwhile; nothing when the
    // copy failed, timed out or the compositor has no screen copy.
    std::optional<Copy> Capture(const WaylandOutputs::Output& output, const TRect& region, bool cursor,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The copy in 0x00RRGGBB, size pixels (the region's logical size: a copy of a scaled output
    // has more pixels, taken at the nearest); empty when the format is not a 32-bit RGB one.
    static PixelBuffer ToPixels(const Copy& copy, TSize size);

private:
    WaylandDisplay& display_;
};

}  // namespace plat
