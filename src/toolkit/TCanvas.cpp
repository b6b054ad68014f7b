#include "toolkit/TCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"
#include "toolkit/TBitmap.h"

namespace vcl {

namespace {

constexpr std::uint32_t kInvert = 0x00FFFFFF;

bool Inside(const plat::PixelBuffer& b, int x, int y) { return x >= 0 && y >= 0 && x < b.width && y < b.height; }

// The pixels of r in from, black where r reaches past from.
plat::PixelBuffer CopyOut(const plat::PixelBuffer& from, const TRect& r) {
    plat::PixelBuffer out(r.Width(), r.Height(), 0);
    TRect inside = r.Intersect({0, 0, from.width, from.height});
    for (int y = inside.top; y < inside.bottom; ++y) {
        const std::uint32_t* row = &from.pixels[static_cast<std::size_t>(y) * from.width];
        std::copy(row + inside.left, row + inside.right, &out.at(inside.left - r.left, y - r.top));
    }
    return out;
}

}  // namespace

TCanvas::TCanvas(plat::PixelBuffer* target) : target_(target) {}

TCanvas::TCanvas(plat::ScreenDC* screen) : screen_(screen) {}

void TCanvas::SetTarget(plat::PixelBuffer* target) { target_ = target; }

void TCanvas::SetOrigin(int x, int y) { origin_ = {x, y}; }

void TCanvas::SetClip(const TRect& clip) {
    clip_ = clip;
    clipSet_ = true;
}

TRect TCanvas::Clip() const {
    if (clipSet_) return clip_;
    return target_ ? TRect{0, 0, target_->width, target_->height} : TRect{};
}

TRect TCanvas::Bounds() const { return Clip().Intersect({0, 0, target_->width, target_->height}); }

void TCanvas::RequireTarget() const {
    if (!target_) throw EInvalidOperation("Canvas does not allow drawing");
}

void TCanvas::Changing(const TRect& overwritten) {
    RequireTarget();
    if (observer_) {
        observer_->Changing(overwritten);
        RequireTarget();
    }
}

void TCanvas::Changed(const TRect& local) {
    if (observer_) observer_->Changed(local.Offset(origin_.x, origin_.y).Intersect(Bounds()));
}

std::uint32_t TCanvas::Mix(std::uint32_t dst, std::uint32_t src) const {
    switch (Pen.Mode) {
        case TPenMode::pmNot: return dst ^ kInvert;
        case TPenMode::pmXor: return dst ^ src;
        case TPenMode::pmCopy: break;
    }
    return src;
}

bool TCanvas::PenRun(const TRect& run, std::uint32_t px, bool mayShow) {
    const TRect inside = run.Intersect(Bounds());
    if (inside.IsEmpty()) return true;
    // The screen may show an inverted run before its pixels change, and then needs no present
    // of them.
    const bool shown = mayShow && Pen.Mode == TPenMode::pmNot && observer_ && observer_->Inverting(inside);
    MixRun(inside, px);
    return shown;
}

void TCanvas::MixRun(const TRect& run, std::uint32_t px) {
    std::uint32_t* p = &target_->at(run.left, run.top);
    if (run.Height() == 1) {
        for (int i = 0; i < run.Width(); ++i) p[i] = Mix(p[i], px);
        return;
    }
    // Down a column of a large picture every pixel is on a page of its own: asking for the
    // rows ahead lets the misses overlap instead of coming one after another.
    const std::size_t stride = static_cast<std::size_t>(target_->width);
    constexpr int kAhead = 16;
    for (int i = 0, rows = run.Height(); i < rows; ++i, p += stride) {
        if (i + kAhead < rows) __builtin_prefetch(p + kAhead * stride, 1);
        *p = Mix(*p, px);
    }
}

void TCanvas::Plot(int x, int y, std::uint32_t px) {
    TPoint p{x + origin_.x, y + origin_.y};
    if (!Bounds().Contains(p)) return;
    std::uint32_t& dst = target_->at(p.x, p.y);
    dst = Mix(dst, px);
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
    Changing();
    const std::uint32_t px = ColorToPixel(Pen.Color);
    int cx = penPos_.x, cy = penPos_.y;
    const TRect area{std::min(cx, x), std::min(cy, y), std::max(cx, x) + 1, std::max(cy, y) + 1};
    const int dx = std::abs(x - cx), dy = std::abs(y - cy);
    const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    if (dx == 0 || dy == 0) {
        // A straight line (the crosshair's, across a whole screen) is clipped once, not per pixel.
        const TRect run = (dy == 0 ? TRect{sx > 0 ? cx : x + 1, cy, sx > 0 ? x : cx + 1, cy + 1}
                                   : TRect{cx, sy > 0 ? cy : y + 1, cx + 1, sy > 0 ? y : cy + 1})
                              .Offset(origin_.x, origin_.y);
        const bool shown = PenRun(run, px, true);
        penPos_ = {x, y};
        Changed(shown ? TRect{} : area);
        return;
    }
    // Bresenham: every step advances the major axis by one, so max(dx, dy) steps reach the
    // end point, which is left out.
    int err = dx - dy;
    for (int i = std::max(dx, dy); i > 0; --i) {
        Plot(cx, cy, px);
        int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            cx += sx;
        }
        if (e2 < dx) {
            err += dx;
            cy += sy;
        }
    }
    penPos_ = {x, y};
    Changed(area);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Changing();
    const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (l == r || t == b) {
        Changed({});
        return;
    }
    if (Brush.Style == TBrushStyle::bsSolid) {
        // The inside by rows, clipped once: shapes are repainted under every magnifier update.
        const std::uint32_t fill = ColorToPixel(Brush.Color);
        const TRect inside = TRect{l + 1, t + 1, r - 1, b - 1}.Offset(origin_.x, origin_.y).Intersect(Bounds());
        for (int y = inside.top; y < inside.bottom; ++y) {
            std::uint32_t* row = &target_->at(inside.left, y);
            for (int i = 0; i < inside.Width(); ++i) row[i] = Mix(row[i], fill);
        }
    }
    // Each outline pixel exactly once, also when the outline is one pixel wide or high, so
    // that an inverting pen restores the picture when the outline is drawn again.
    const std::uint32_t pen = ColorToPixel(Pen.Color);
    const bool solid = Brush.Style == TBrushStyle::bsSolid;
    const TRect edges[] = {{l, t, r, t + 1},
                           b - 1 > t ? TRect{l, b - 1, r, b} : TRect{},
                           {l, t + 1, l + 1, b - 1},
                           r - 1 > l ? TRect{r - 1, t + 1, r, b - 1} : TRect{}};
    bool shown[4];
    for (int i = 0; i < 4; ++i) shown[i] = PenRun(edges[i].Offset(origin_.x, origin_.y), pen, !solid);
    if (solid) {
        Changed({l, t, r, b});
        return;
    }
    // An outline changes only its four edges: report each, so a large rubber band does not
    // repaint everything inside it.
    bool told = false;
    for (int i = 0; i < 4; ++i)
        if (!shown[i]) Changed(edges[i]), told = true;
    if (!told) Changed({});
}

void TCanvas::FillRect(const TRect& r) {
    Changing();
    if (Brush.Style == TBrushStyle::bsSolid) {
        const std::uint32_t fill = ColorToPixel(Brush.Color);
        TRect area = r.Offset(origin_.x, origin_.y).Intersect(Bounds());
        for (int y = area.top; y < area.bottom; ++y) {
            std::uint32_t* row = &target_->at(0, y);
            std::fill(row + area.left, row + area.right, fill);
        }
    }
    Changed(r);
}

void TCanvas::FrameRect(const TRect& r) {
    Changing();
    if (Brush.Style == TBrushStyle::bsSolid && !r.IsEmpty()) {
        const std::uint32_t fill = ColorToPixel(Brush.Color);
        auto put = [&](int x, int y) {
            TPoint p{x + origin_.x, y + origin_.y};
            if (Bounds().Contains(p)) target_->at(p.x, p.y) = fill;
        };
        for (int x = r.left; x < r.right; ++x) {
            put(x, r.top);
            put(x, r.bottom - 1);
        }
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            put(r.left, y);
            put(r.right - 1, y);
        }
    }
    Changed(r);
}

void TCanvas::DrawFocusRect(const TRect& r) {
    Changing();
    // Every other pixel of the frame, each at most once, inverted: a second call restores.
    auto flip = [&](int x, int y) {
        TPoint p{x + origin_.x, y + origin_.y};
        if (((p.x + p.y) & 1) == 0 && Bounds().Contains(p)) target_->at(p.x, p.y) ^= kInvert;
    };
    if (!r.IsEmpty()) {
        for (int x = r.left; x < r.right; ++x) flip(x, r.top);
        if (r.bottom - 1 > r.top)
            for (int x = r.left; x < r.right; ++x) flip(x, r.bottom - 1);
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            flip(r.left, y);
            if (r.right - 1 > r.left) flip(r.right - 1, y);
        }
    }
    Changed(r);
}

void TCanvas::TextOut(int x, int y, const std::string& utf8) {
    Changing();
    Desktop().Fonts().DrawText(*target_, Bounds(), x + origin_.x, y + origin_.y, Font.Spec(), utf8,
                               ColorToPixel(Font.Color));
    const int width = TextWidth(utf8);
    penPos_ = {x + width, y};
    // Glyph ink may overhang the advance by a little on either side.
    Changed({x - 2, y, x + width + 2, y + TextHeight(utf8)});
}

int TCanvas::TextWidth(const std::string& utf8) { return Desktop().Fonts().TextWidth(Font.Spec(), utf8); }

int TCanvas::TextHeight(const std::string&) { return Desktop().Fonts().Metrics(Font.Spec()).Height(); }

void TCanvas::Draw(int x, int y, const TBitmap& bitmap, std::uint32_t transparent) {
    Changing();
    const plat::PixelBuffer* from = &bitmap.Pixels();
    plat::PixelBuffer copy;
    if (from == target_) {
        copy = *from;
        from = &copy;
    }
    const TRect d = TRect{x, y, x + from->width, y + from->height}.Offset(origin_.x, origin_.y);
    const TRect area = d.Intersect(Bounds());
    // No pixel value has bits above the 24 colour bits: the default leaves nothing out.
    const bool opaque = transparent > 0x00FFFFFFu;
    for (int ty = area.top; ty < area.bottom; ++ty) {
        const std::uint32_t* in =
            from->pixels.data() + static_cast<std::size_t>(ty - d.top) * from->width + (area.left - d.left);
        std::uint32_t* out = &target_->at(area.left, ty);
        if (opaque) {
            std::copy_n(in, area.Width(), out);
            continue;
        }
        for (int i = 0; i < area.Width(); ++i)
            if (in[i] != transparent) out[i] = in[i];
    }
    Changed(d.Offset(-origin_.x, -origin_.y));
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& src) {
    RequireTarget();
    if (!source.target_ && !source.screen_) throw EInvalidOperation("Canvas does not allow drawing");
    const TRect d = dest.Offset(origin_.x, origin_.y);
    const TRect s = src.Offset(source.origin_.x, source.origin_.y);
    const TRect visible = d.Intersect(Bounds());
    // A whole screen is read straight in, where comparing would cost as much as the copy;
    // smaller copies (the magnifier's) compare as they write, so an unchanged view reports no
    // change and causes no repaint.
    const std::int64_t kDirectReadPixels = 256 * 256;
    const bool directRead = source.screen_ && !s.IsEmpty() && s.Width() == d.Width() && s.Height() == d.Height() &&
                            visible == d && std::int64_t(d.Width()) * d.Height() > kDirectReadPixels;
    Changing(directRead ? d : TRect{});
    if (source.target_ && source.observer_) source.observer_->Reading();
    bool changed = false;
    if (!visible.IsEmpty() && !s.IsEmpty()) {
        if (directRead) {
            source.screen_->Read(s, *target_, d.left, d.top);
            changed = true;
        } else if (source.screen_) {
            plat::PixelBuffer scratch(s.Width(), s.Height(), 0);
            source.screen_->Read(s, scratch, 0, 0);
            changed = Stretch(scratch, {0, 0, s.Width(), s.Height()}, d, visible);
        } else if (source.target_ == target_) {
            // Copying within one surface: take the source out first so overlapping
            // rectangles read the old pixels.
            changed = Stretch(CopyOut(*target_, s), {0, 0, s.Width(), s.Height()}, d, visible);
        } else {
            changed = Stretch(*source.target_, s, d, visible);
        }
    }
    if (changed) Changed(visible.Offset(-origin_.x, -origin_.y));
}

bool TCanvas::Stretch(const plat::PixelBuffer& from, const TRect& s, const TRect& d, const TRect& visible) {
    const std::int64_t sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
    const int w = visible.Width();
    const int firstColumn = s.left + static_cast<int>((visible.left - d.left) * sw / dw);
    // Across 1:1 a row is one run of source pixels: the part inside from is copied whole.
    const int runStart = std::clamp(-firstColumn, 0, w), runEnd = std::clamp(from.width - firstColumn, runStart, w);
    // Otherwise each visible destination column has its source column, -1 outside from.
    std::vector<int> cols;
    if (sw != dw) {
        cols.resize(w);
        for (int i = 0; i < w; ++i) {
            int sx = s.left + static_cast<int>((visible.left + i - d.left) * sw / dw);
            cols[i] = (sx >= 0 && sx < from.width) ? sx : -1;
        }
    }
    bool changed = false;
    // Writes a run only where it differs, and notes that it did.
    auto put = [&changed](std::uint32_t* out, const std::uint32_t* begin, const std::uint32_t* end) {
        if (std::equal(begin, end, out)) return;
        std::copy(begin, end, out);
        changed = true;
    };
    auto clear = [&changed](std::uint32_t* begin, std::uint32_t* end) {
        if (std::all_of(begin, end, [](std::uint32_t v) { return v == 0; })) return;
        std::fill(begin, end, 0u);
        changed = true;
    };
    for (int ty = visible.top; ty < visible.bottom; ++ty) {
        const int sy = s.top + static_cast<int>((ty - d.top) * sh / dh);
        std::uint32_t* out = &target_->at(visible.left, ty);
        if (sy < 0 || sy >= from.height) {
            clear(out, out + w);
            continue;
        }
        const std::uint32_t* in = &from.pixels[static_cast<std::size_t>(sy) * from.width];
        if (sw == dw) {
            clear(out, out + runStart);
            if (runEnd > runStart) put(out + runStart, in + firstColumn + runStart, in + firstColumn + runEnd);
            clear(out + runEnd, out + w);
        } else {
            for (int i = 0; i < w; ++i) {
                std::uint32_t v = cols[i] >= 0 ? in[cols[i]] : 0u;
                if (out[i] != v) out[i] = v, changed = true;
            }
        }
    }
    return changed;
}

TColor TCanvas::GetPixel(int x, int y) const {
    const int tx = x + origin_.x, ty = y + origin_.y;
    if (target_) {
        if (observer_) observer_->Reading();
        if (!Inside(*target_, tx, ty)) return clBlack;
        return static_cast<TColor>(plat::PixelToColorRef(target_->at(tx, ty)));
    }
    if (screen_) return static_cast<TColor>(screen_->GetPixel(tx, ty));
    RequireTarget();
    return clBlack;
}

void TCanvas::SetPixel(int x, int y, TColor c) {
    Changing();
    TPoint p{x + origin_.x, y + origin_.y};
    if (Bounds().Contains(p)) target_->at(p.x, p.y) = ColorToPixel(c);
    Changed({x, y, x + 1, y + 1});
}

}  // namespace vcl
