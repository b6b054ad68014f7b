/*
 * Draws the caption bar, buttons and border into a PixelBuffer sized as the client size plus the
 * insets, and shows it on the frame's own surface through WaylandSurfaceContents. The client
 * surface is a desynchronised subsurface offset by the insets. Draw renders the whole frame,
 * DrawButtons repaints and presents the button area, and Pointer tracks pressed_ and over_ to
 * report Move, Close or Minimize and to repaint when a button's look changes. ButtonRect reads
 * pixels_.width, so button positions follow the last Draw. All measures scale by the output's
 * pixel scale.
 */
#include "platform/wayland/WaylandFrame.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

#include "platform/wayland/WaylandSeat.h"

namespace plat {

namespace {

// The frame's measures at scale 1.
constexpr std::int32_t kBorder = 1, kCaption = 22, kButtonWidth = 18, kButtonHeight = 16, kButtonGap = 2, kTextLeft = 5,
                       kTextHeight = 12;
constexpr std::uint32_t kActiveCaption = 0x000080, kInactiveCaption = 0x808080;
constexpr std::uint32_t kActiveText = 0xFFFFFF, kInactiveText = 0xD4D0C8;
constexpr std::uint32_t kButtonFace = 0xD4D0C8, kButtonPressed = 0xA0A0A0, kGlyph = 0x000000;

// Rounds to the nearest pixel but never below 1, so a thin border stays visible at small scales:
// 22 at 1.5 gives 33, 1 at 0.4 gives 1.
std::int32_t Scaled(std::int32_t v, double scale) {
    return std::max(1, static_cast<std::int32_t>(std::lround(v * scale)));
}

void Fill(PixelBuffer& b, const TRect& r, std::uint32_t rgb) {
    // Only the part of r inside the buffer is written.
    const TRect a = r.Intersect({0, 0, b.width, b.height});
    for (std::int32_t y = a.top; y < a.bottom; ++y) std::fill(&b.at(a.left, y), &b.at(a.left, y) + a.Width(), rgb);
}

}  // namespace

TRect WaylandFrame::Insets(double scale) {
    const std::int32_t border = Scaled(kBorder, scale);
    // Left, top, right, bottom: at scale 2 the border is 2 and the top is 2 + 44 = 46.
    return {border, border + Scaled(kCaption, scale), border, border};
}

WaylandFrame::WaylandFrame(WaylandDisplay& display, FontEngine& fonts, wl_surface* client, Buttons buttons)
    : fonts_(fonts),
      buttons_(buttons),
      scale_(display.Outputs().PixelScale()),
      insets_(Insets(scale_)),
      surface_(wl_compositor_create_surface(display.Compositor())),
      client_(wl_subcompositor_get_subsurface(display.Subcompositor(), client, surface_)),
      contents_(display, surface_) {
    // The client area commits on its own: its frames need not wait for the frame's.
    wl_subsurface_set_desync(client_);
    const WaylandOutputs& o = display.Outputs();
    // insets_ are in the program's pixels; the subsurface position is given in logical units.
    wl_subsurface_set_position(client_, o.ToLogical(insets_.left), o.ToLogical(insets_.top));
}

WaylandFrame::~WaylandFrame() {
    wl_subsurface_destroy(client_);
    wl_surface_destroy(surface_);
}

TSize WaylandFrame::Outer(TSize client) const {
    return {insets_.left + client.cx + insets_.right, insets_.top + client.cy + insets_.bottom};
}

TRect WaylandFrame::ButtonRect(Part button) const {
    const std::int32_t w = Scaled(kButtonWidth, scale_), h = Scaled(kButtonHeight, scale_);
    const std::int32_t gap = Scaled(kButtonGap, scale_);
    // Centres the button in the caption band between the border and insets_.top: at scale 1, 1 +
    // (23 - 1 - 16) / 2 = 4.
    const std::int32_t top = insets_.left + (insets_.top - insets_.left - h) / 2;
    // Close sits rightmost, and Minimize moves one button and gap left only when there is a Close.
    // Width 200 at scale 1: right 197, Close 179..197, Minimize 159..177.
    std::int32_t right = pixels_.width - insets_.right - gap;
    if (button == Part::Close) return buttons_.close ? TRect{right - w, top, right, top + h} : TRect{};
    if (buttons_.close) right -= w + gap;
    if (button == Part::Minimize && buttons_.minimize) return {right - w, top, right, top + h};
    return {};
}

WaylandFrame::Part WaylandFrame::At(TPoint p) const {
    // Buttons are tested before the caption, so a point on a button never counts as the caption.
    for (Part button : {Part::Close, Part::Minimize})
        if (ButtonRect(button).Contains(p)) return button;
    const TRect caption{insets_.left, insets_.left, pixels_.width - insets_.right, insets_.top};
    return caption.Contains(p) ? Part::Caption : Part::None;
}

void WaylandFrame::Draw(TSize client, const std::string& caption, bool active) {
    active_ = active;
    const TSize outer = Outer(client);
    // The whole buffer takes the caption colour first; the inner rectangle is then filled where
    // the client subsurface lies.
    pixels_ = PixelBuffer(outer.cx, outer.cy, active ? kActiveCaption : kInactiveCaption);
    Fill(pixels_, {insets_.left, insets_.top, outer.cx - insets_.right, outer.cy - insets_.bottom}, kButtonFace);
    // The caption ends before the first button.
    std::int32_t textRight = outer.cx - insets_.right;
    for (Part button : {Part::Close, Part::Minimize})
        if (const TRect r = ButtonRect(button); !r.IsEmpty()) textRight = std::min(textRight, r.left);
    FontSpec font;
    font.height = -Scaled(kTextHeight, scale_);
    font.bold = true;
    // Centres the text vertically in the same band as the buttons, using the font's own height.
    const std::int32_t textTop = insets_.left + (insets_.top - insets_.left - fonts_.Metrics(font).Height()) / 2;
    const TRect clip{insets_.left, insets_.left, textRight - Scaled(kButtonGap, scale_), insets_.top};
    fonts_.DrawText(pixels_, clip, insets_.left + Scaled(kTextLeft, scale_), textTop, font, caption,
                    active ? kActiveText : kInactiveText);
    DrawButtons();
}

void WaylandFrame::DrawButtons() {
    for (Part button : {Part::Close, Part::Minimize}) {
        const TRect r = ButtonRect(button);
        if (r.IsEmpty()) continue;
        // A button looks pressed only while the pointer is still over the button that was pressed;
        // dragging off shows it raised again.
        Fill(pixels_, r, pressed_ == button && over_ == button ? kButtonPressed : kButtonFace);
        // The glyph: a cross for close, a bar at the bottom for minimise, in the button's middle.
        const std::int32_t n = std::min(r.Width(), r.Height()) / 2, thick = Scaled(2, scale_);
        const std::int32_t left = r.left + (r.Width() - n) / 2, top = r.top + (r.Height() - n) / 2;
        if (button == Part::Close) {
            // Each row i paints one stroke of each diagonal, thick wide and 1 tall, stepping right
            // for one and left for the other.
            for (std::int32_t i = 0; i < n; ++i) {
                Fill(pixels_, {left + i, top + i, left + i + thick, top + i + 1}, kGlyph);
                Fill(pixels_, {left + n - i - thick, top + i, left + n - i, top + i + 1}, kGlyph);
            }
        } else {
            Fill(pixels_, {left, top + n - thick, left + n, top + n}, kGlyph);
        }
    }
    // Resizing to the current buffer comes before presenting, because DrawButtons is also called
    // from Pointer after a Draw at another size.
    contents_.Resize({pixels_.width, pixels_.height});
    contents_.Present(pixels_, {0, 0, pixels_.width, pixels_.height}, {0, 0});
}

void WaylandFrame::SetMapped(bool mapped) { contents_.SetMapped(mapped); }

void WaylandFrame::Commit() { contents_.Commit(); }

WaylandFrame::Action WaylandFrame::Pointer(const SeatEvent& e) {
    using K = SeatEvent::Kind;
    // On leave the pointer is over no part, so over_ becomes None and any held press is dropped.
    const Part at = e.kind == K::PointerLeave ? Part::None : At(e.at);
    const Part pressedBefore = pressed_, overBefore = over_;
    over_ = at;
    Action action = Action::None;
    if (e.kind == K::PointerLeave) {
        pressed_ = Part::None;
    } else if (e.kind == K::Button && e.button == BTN_LEFT) {
        // A caption press returns Move straight away, without touching pressed_ or repainting.
        if (e.down && at == Part::Caption) return Action::Move;
        if (e.down && at != Part::None) pressed_ = at;
        if (!e.down) {
            // A button acts when it is let go over itself.
            if (pressed_ == at && at == Part::Close) action = Action::Close;
            if (pressed_ == at && at == Part::Minimize) action = Action::Minimize;
            pressed_ = Part::None;
        }
    }
    // Repaints when the held part changed, or while a button is held and the pointer moved to
    // another part, since that flips its pressed look.
    if (pressed_ != pressedBefore || (pressed_ != Part::None && over_ != overBefore)) {
        DrawButtons();
        Commit();
    }
    return action;
}

}  // namespace plat
