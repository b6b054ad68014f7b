/*
 * Builds a cursor surface from a pixel image once, then attaches it to the pointer on each entry;
 * Crosshair draws the image it is usually given.
 */
#include "platform/wayland/WaylandCursor.h"

#include <cstring>

namespace plat {

WaylandCursor::WaylandCursor(WaylandDisplay& display, const PixelBuffer& image, TPoint hotspot)
    : surface_(wl_compositor_create_surface(display.Compositor())),
      buffer_(WaylandShmBuffer::Create(display.Shm(), {image.width, image.height}, WL_SHM_FORMAT_ARGB8888)),
      hotspot_(hotspot) {
    // The buffer could not be made: the surface stays empty, and ShowOn then does nothing.
    if (!buffer_) return;
    // Copied row by row through Row(y), four bytes per pixel, so the buffer's row layout need not
    // match the image's.
    for (std::int32_t y = 0; y < image.height; ++y)
        std::memcpy(buffer_->Row(y), image.pixels.data() + std::size_t(y) * image.width, std::size_t(image.width) * 4);
    // The image never changes: the compositor may keep the buffer as long as it likes.
    buffer_->AttachTo(surface_);
    wl_surface_damage_buffer(surface_, 0, 0, image.width, image.height);
    wl_surface_commit(surface_);
}

WaylandCursor::~WaylandCursor() { wl_surface_destroy(surface_); }

void WaylandCursor::ShowOn(wl_pointer* pointer, std::uint32_t enterSerial) {
    if (pointer && buffer_) wl_pointer_set_cursor(pointer, enterSerial, surface_, hotspot_.x, hotspot_.y);
}

PixelBuffer WaylandCursor::Crosshair(std::int32_t size) {
    constexpr std::uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
    PixelBuffer image(size, size, 0);
    const std::int32_t c = size / 2;
    for (std::int32_t i = 0; i < size; ++i) {
        for (std::int32_t edge : {c - 1, c + 1}) {
            image.at(i, edge) = kWhite;
            image.at(edge, i) = kWhite;
        }
    }
    // Black goes on after the white, so it wins where a white edge crosses a black line. With size
    // 31, c is 15: the white lines run at 14 and 16, and the black at 15.
    for (std::int32_t i = 0; i < size; ++i) {
        image.at(i, c) = kBlack;
        image.at(c, i) = kBlack;
    }
    image.at(c, c) = 0;
    return image;
}

}  // namespace plat
