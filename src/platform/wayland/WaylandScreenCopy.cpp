/*
 * Captures a region of one output through a screen copy frame and converts it to the program's
 * pixel layout. Capture creates the frame and dispatches events until a stack Frame leaves
 * Waiting. On the buffer event the listener allocates a shared-memory buffer in the compositor's
 * format and asks for the copy; flags record row order, and ready or failed ends the wait.
 * ToPixels resamples the copy to a requested size by nearest pixel.
 */
#include "platform/wayland/WaylandScreenCopy.h"

#include "screencopy-client-protocol.h"

namespace plat {

namespace {

// Lives on Capture's stack as the frame listener's user data.
struct Frame {
    wl_shm* shm = nullptr;
    std::unique_ptr<WaylandShmBuffer> buffer;
    bool yInverted = false;
    enum class State { Waiting, Ready, Failed } state = State::Waiting;
};

// Uses the compositor's format, size and stride; if allocation fails the frame is marked Failed,
// so the wait ends at once.
void OnBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format, std::uint32_t w, std::uint32_t h,
              std::uint32_t stride) {
    auto* f = static_cast<Frame*>(data);
    f->buffer = WaylandShmBuffer::Create(f->shm, {std::int32_t(w), std::int32_t(h)}, format, std::int32_t(stride));
    if (!f->buffer) {
        f->state = Frame::State::Failed;
        return;
    }
    // Marked busy while the compositor may still write into it.
    f->buffer->SetBusy(true);
    zwlr_screencopy_frame_v1_copy(frame, f->buffer->Buffer());
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    static_cast<Frame*>(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
// The timestamp arguments are ignored.
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
    static_cast<Frame*>(data)->state = Frame::State::Ready;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->state = Frame::State::Failed; }

}  // namespace

std::optional<WaylandScreenCopy::Copy> WaylandScreenCopy::Capture(const WaylandOutputs::Output& output,
                                                                  const TRect& region, bool cursor,
                                                                  std::chrono::milliseconds timeout) {
    if (!Available() || region.IsEmpty()) return std::nullopt;
    Frame f;
    f.shm = display_.Shm();
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
        display_.ScreenCopy(), cursor ? 1 : 0, output.output, region.left, region.top, region.Width(), region.Height());
    // Static, because the listener must outlive this call.
    static const zwlr_screencopy_frame_v1_listener listener = {OnBuffer, OnFlags, OnReady, OnFailed};
    zwlr_screencopy_frame_v1_add_listener(frame, &listener, &f);
    // Returns false when the deadline passes with the frame still Waiting.
    const bool done = display_.DispatchUntil([&] { return f.state != Frame::State::Waiting; },
                                             WaylandDisplay::Clock::now() + timeout);
    // Destroyed on every path before f goes out of scope, so no later event writes to the dead
    // Frame.
    zwlr_screencopy_frame_v1_destroy(frame);
    if (!done || f.state != Frame::State::Ready) return std::nullopt;
    // The compositor is done writing; the program owns the pixels now.
    f.buffer->SetBusy(false);
    return Copy{std::move(f.buffer), f.yInverted};
}

PixelBuffer WaylandScreenCopy::ToPixels(const Copy& copy, TSize size) {
    const WaylandShmBuffer& b = *copy.buffer;
    const std::uint32_t format = b.Format();
    // These formats hold each pixel as one 32-bit value, red in bits 16 to 23 for the RGB pair and
    // blue there for the BGR pair.
    const bool rgb = format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888;
    const bool bgr = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
    if ((!rgb && !bgr) || size.cx <= 0 || size.cy <= 0) return {};
    PixelBuffer out = PixelBuffer::Unfilled(size.cx, size.cy);
    const TSize from = b.Size();
    for (std::int32_t y = 0; y < size.cy; ++y) {
        // The products are taken in 64 bits. Example: a copy 1620 rows tall shrunk to 1080 maps
        // row 1 to 1620 / 1080, which truncates to 1.
        std::int32_t sy = static_cast<std::int32_t>(std::int64_t(y) * from.cy / size.cy);
        // Bottom-up copies are read from the last row upward.
        if (copy.yInverted) sy = from.cy - 1 - sy;
        const std::uint32_t* row = b.Row(sy);
        for (std::int32_t x = 0; x < size.cx; ++x) {
            const std::uint32_t p = row[std::int64_t(x) * from.cx / size.cx];
            // The alpha byte is always dropped; for BGR the low and high colour bytes swap, so
            // 0xFF102030 becomes 0x302010.
            out.at(x, y) = rgb ? p & 0x00FFFFFF : ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
        }
    }
    return out;
}

}  // namespace plat
