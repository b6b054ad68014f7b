// The virtual desktop's screen: our windows composed over the wallpaper and the foreign
// windows, in the screen's pixel format, and read back as a screen device context.
#include "platform/virtual/VirtualDesktopState.h"

#include <cstring>

namespace plat {

namespace {

std::uint32_t* Row(PixelBuffer& b, std::int32_t x, std::int32_t y) {
    // Returns the address of pixel (x,y) in a row-major buffer, computing y*width+x in size_t.
    // There is no bounds check, so callers clip first.
    return b.pixels.data() + static_cast<std::size_t>(y) * b.width + x;
}
const std::uint32_t* Row(const PixelBuffer& b, std::int32_t x, std::int32_t y) {
    return b.pixels.data() + static_cast<std::size_t>(y) * b.width + x;
}

constexpr std::uint32_t kBorderColour = 0x00C0C0C0;
constexpr std::uint32_t kCaptionColour = 0x00000080;

}  // namespace

// ---- composing ------------------------------------------------------------------------

void VirtualDesktop::State::Compose() {
    // Only the dirty part that lies on the display is redrawn. The dirty rectangle is cleared up
    // front, so a second call with nothing new returns at once.
    TRect r = screenDirty.Intersect(Display());
    screenDirty = {};
    if (r.IsEmpty()) return;
    auto rowBytes = [](std::int32_t n) { return static_cast<std::size_t>(n) * sizeof(std::uint32_t); };
    TRect wall = r.Intersect({0, 0, wallpaper.width, wallpaper.height});
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = Row(composite, 0, y);
        // Parts of the screen that the wallpaper does not reach stay black.
        std::fill(row + r.left, row + r.right, 0u);
        if (y >= wall.top && y < wall.bottom)
            std::memcpy(row + wall.left, Row(wallpaper, wall.left, y), rowBytes(wall.Width()));
    }
    auto fill = [&](const TRect& area, std::uint32_t rgb) {
        TRect a = area.Intersect(r);
        for (std::int32_t y = a.top; y < a.bottom; ++y)
            std::fill(Row(composite, a.left, y), Row(composite, a.left, y) + a.Width(), rgb);
    };
    // z runs front to back, so drawing in reverse lets front windows overwrite those behind them.
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        const Window& w = windows.at(*it);
        if (!w.visible) continue;
        // A foreign window is drawn only as a solid rectangle of its colour.
        if (w.foreign) {
            fill(w.outer, w.colour);
            continue;
        }
        // The border fill covers the whole outer rectangle. The caption and then the client are
        // painted over it, leaving the border visible only in the frame.
        if (IsFramed(w.frame)) {
            fill(w.outer, kBorderColour);
            fill(CaptionOnScreen(w), kCaptionColour);
        }
        TRect client = ClientOnScreen(w);
        TRect a = client.Intersect(r);
        for (std::int32_t y = a.top; y < a.bottom; ++y)
            std::memcpy(Row(composite, a.left, y), Row(w.surface, a.left - client.left, y - client.top),
                        rowBytes(a.Width()));
    }
    // Rounding to the screen's pixel format touches only the area just composed.
    format.Round(composite, r);
}

std::uint32_t VirtualDesktop::State::PixelAt(std::int32_t x, std::int32_t y) {
    // Points off the display return 0 without composing.
    if (!Display().Contains({x, y})) return 0;
    Compose();
    return composite.at(x, y);
}

void VirtualDesktop::State::Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    Compose();
    // The part of dst that src covers, then the part of that which lies on the display.
    TRect target = TRect{dx, dy, dx + src.Width(), dy + src.Height()}.Intersect({0, 0, dst.width, dst.height});
    TRect onScreen =
        target.Offset(src.left - dx, src.top - dy).Intersect(Display()).Offset(dx - src.left, dy - src.top);
    for (std::int32_t y = target.top; y < target.bottom; ++y) {
        std::uint32_t* row = Row(dst, 0, y);
        // Rows with no on-screen part, or an empty onScreen, are filled entirely with zero.
        if (y < onScreen.top || y >= onScreen.bottom || onScreen.IsEmpty()) {
            std::fill(row + target.left, row + target.right, 0u);
            continue;
        }
        std::fill(row + target.left, row + onScreen.left, 0u);
        std::memcpy(row + onScreen.left, Row(composite, onScreen.left - dx + src.left, y - dy + src.top),
                    static_cast<std::size_t>(onScreen.Width()) * sizeof(std::uint32_t));
        std::fill(row + onScreen.right, row + target.right, 0u);
    }
}

// ---- test API: the screen --------------------------------------------------------------

PixelBuffer& VirtualDesktop::Wallpaper() {
    // The caller may paint through the reference, so the whole screen is recomposed.
    s_->DirtyScreen(s_->Display());
    return s_->wallpaper;
}

void VirtualDesktop::FillWallpaper(const TRect& r, std::uint32_t rgb) {
    // The area is clipped to the wallpaper and the colour masked to its low 24 bits. Only that
    // area is marked for recomposing.
    TRect a = r.Intersect({0, 0, s_->wallpaper.width, s_->wallpaper.height});
    for (std::int32_t y = a.top; y < a.bottom; ++y)
        for (std::int32_t x = a.left; x < a.right; ++x) s_->wallpaper.at(x, y) = rgb & 0x00FFFFFF;
    s_->DirtyScreen(a);
}

std::uint32_t VirtualDesktop::ScreenPixel(std::int32_t x, std::int32_t y) { return s_->PixelAt(x, y); }

PixelBuffer VirtualDesktop::Screenshot() {
    // Returns a copy of the whole composite, brought up to date first.
    s_->Compose();
    return s_->composite;
}

// Only records the area. ChangeDisplay is the call that also notifies each of our windows.
void VirtualDesktop::SetWorkArea(const TRect& r) { s_->config.workArea = r; }

void VirtualDesktop::ChangeDisplay(const TRect& workArea) {
    SetWorkArea(workArea);
    for (const auto& [h, w] : s_->windows)
        if (!w.foreign) s_->Queue(h, WM_DISPLAYCHANGE, 0, 0, s_->held);
}

void VirtualDesktop::ChangeCaps(const Capabilities& caps) {
    s_->config.caps = caps;
    for (const auto& [h, w] : s_->windows)
        if (!w.foreign) s_->Queue(h, WM_SETTINGCHANGE, 0, 0, s_->held);
}

// ---- test API: faults ------------------------------------------------------------------

void VirtualDesktop::FailBitmaps(bool fail, const std::string& systemText) {
    // Turning the failure off also clears any size threshold. The error text is replaced in both
    // cases.
    s_->failBitmaps = fail;
    if (!fail) s_->failBitmapsAbove.reset();
    s_->bitmapErrorText = systemText;
}

// Leaves failBitmaps as it was. Either setting can make CanCreateBitmap fail.
void VirtualDesktop::FailBitmapsAbove(std::int64_t pixels, const std::string& systemText) {
    s_->failBitmapsAbove = pixels;
    s_->bitmapErrorText = systemText;
}

void VirtualDesktop::FailScreenDC(bool fail) { s_->failScreenDC = fail; }
void VirtualDesktop::FailClipboardBitmap(bool fail) { s_->failClipboardBitmap = fail; }

// ---- Platform: painting ----------------------------------------------------------------

std::optional<TSize> VirtualDesktop::ClientSize(HWND hwnd) {
    if (State::Window* w = s_->OurWindow(hwnd)) return TSize{w->surface.width, w->surface.height};
    return std::nullopt;
}

void VirtualDesktop::Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) {
    State::Window* w = s_->OurWindow(hwnd);
    if (!w) return;
    // from is clipped to the source buffer, then shifted into client coordinates and clipped to
    // the surface. For example, from {10,10,50,50} at (0,0) gives ox=-10, a={0,0,40,40}, and the
    // copy reads source column a.left+10.
    const TRect src = from.Intersect({0, 0, pixels.width, pixels.height});
    const std::int32_t ox = at.x - from.left, oy = at.y - from.top;  // from pixels to client
    TRect a = src.Offset(ox, oy).Intersect({0, 0, w->surface.width, w->surface.height});
    if (a.IsEmpty()) return;
    for (std::int32_t y = a.top; y < a.bottom; ++y)
        std::memcpy(Row(w->surface, a.left, y), Row(pixels, a.left - ox, y - oy),
                    static_cast<std::size_t>(a.Width()) * 4);
    // The counters count only pixels actually copied. An empty result returns before counting.
    ++w->presentCount;
    w->presentedPixels += static_cast<std::int64_t>(a.Width()) * a.Height();
    // A hidden window's surface still changes, but the screen is not marked dirty.
    if (w->visible) {
        TRect c = s_->ClientOnScreen(*w);
        s_->DirtyScreen(a.Offset(c.left, c.top));
    }
}

bool VirtualDesktop::InvertPresented(HWND hwnd, const TRect& rect) {
    State::Window* w = s_->OurWindow(hwnd);
    // Returns false for an unknown or hidden window, or when the area overlaps a region still
    // waiting to be painted. An area that clips to nothing returns true without changing anything.
    if (!w || !w->visible) return false;
    const TRect a = rect.Intersect({0, 0, w->surface.width, w->surface.height});
    if (a.IsEmpty()) return true;
    if (!s_->core.Dirty(hwnd).Intersect(a).IsEmpty()) return false;
    for (std::int32_t y = a.top; y < a.bottom; ++y)
        for (std::int32_t x = a.left; x < a.right; ++x) w->surface.at(x, y) ^= 0x00FFFFFF;
    w->invertedPixels += static_cast<std::int64_t>(a.Width()) * a.Height();
    const TRect c = s_->ClientOnScreen(*w);
    s_->DirtyScreen(a.Offset(c.left, c.top));
    return true;
}

// ---- Platform: screen ------------------------------------------------------------------

namespace {

// Forwards both calls to callbacks, so the DC holds no pixels of its own.
class VirtualScreenDC : public ScreenDC {
public:
    using Reader = std::function<void(const TRect&, PixelBuffer&, std::int32_t, std::int32_t)>;
    using Pixel = std::function<std::uint32_t(std::int32_t, std::int32_t)>;
    VirtualScreenDC(Pixel pixel, Reader read) : pixel_(std::move(pixel)), read_(std::move(read)) {}
    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) override { return pixel_(x, y); }
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) override {
        read_(src, dst, dx, dy);
    }

private:
    Pixel pixel_;
    Reader read_;
};

}  // namespace

Capabilities VirtualDesktop::Caps() { return s_->config.caps; }

// Without the screen to read, only the program's own windows show.
bool VirtualDesktop::Readable(std::int32_t x, std::int32_t y) const {
    // Without screen reading, a point over the bare desktop or over a foreign window counts as
    // unreadable.
    if (s_->config.caps.readsScreen) return true;
    const HWND under = WindowAt(x, y);
    return under && !IsForeign(under);
}

bool VirtualDesktop::GetCursorPos(TPoint& p) {
    const HWND under = WindowAt(s_->pointer.x, s_->pointer.y);
    const bool known = s_->pointerReadable && (s_->config.caps.pointerEverywhere || (under && !IsForeign(under)));
    // When the pointer is not known, p is set to (0,0) and false is returned.
    p = known ? s_->pointer : TPoint{};
    return known;
}

TSize VirtualDesktop::PrimaryDisplaySize() { return {s_->config.width, s_->config.height}; }
// With no work area set, the whole display is used.
TRect VirtualDesktop::WorkArea() { return s_->config.workArea.value_or(s_->Display()); }
int VirtualDesktop::ScreenBitsPerPixel() { return s_->config.bitsPerPixel; }
std::vector<std::uint32_t> VirtualDesktop::ScreenPalette() { return s_->format.Palette(); }

std::unique_ptr<ScreenDC> VirtualDesktop::GetDC() {
    if (s_->failScreenDC) return nullptr;
    State* s = s_.get();
    // The callbacks hold raw pointers to this desktop and its state, so the DC may only be used
    // while the desktop lives.
    return std::make_unique<VirtualScreenDC>(
        [this, s](std::int32_t x, std::int32_t y) -> std::uint32_t {
            // 0xFFFFFFFF is the value returned for a pixel that cannot be read. Readable pixels
            // are converted from the screen format to a colour reference.
            if (!s->pixelsReadable || !s->Display().Contains({x, y}) || !Readable(x, y)) return 0xFFFFFFFF;
            return PixelToColorRef(s->PixelAt(x, y));
        },
        [this, s](const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
            s->Read(src, dst, dx, dy);
            // Without screen reading, every copied pixel over a foreign window or the bare desktop
            // is blanked to 0 after the read.
            if (s->config.caps.readsScreen) return;
            const TRect target =
                TRect{dx, dy, dx + src.Width(), dy + src.Height()}.Intersect({0, 0, dst.width, dst.height});
            for (std::int32_t y = target.top; y < target.bottom; ++y)
                for (std::int32_t x = target.left; x < target.right; ++x)
                    if (!Readable(x - dx + src.left, y - dy + src.top)) dst.at(x, y) = 0;
        });
}

bool VirtualDesktop::CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) {
    // The product is taken in 64 bits, so 70000x70000 compares correctly against the threshold.
    // Negative sizes always fail. On success the error text is left empty.
    bool fail = s_->failBitmaps || w < 0 || h < 0 ||
                (s_->failBitmapsAbove && static_cast<std::int64_t>(w) * h > *s_->failBitmapsAbove);
    error = fail ? s_->bitmapErrorText : std::string{};
    return !fail;
}

}  // namespace plat
