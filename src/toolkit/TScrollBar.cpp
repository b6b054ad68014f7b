/*
 * Implements the vertical scroll bar. SetRange and SetPosition clamp the position into
 * 0..MaxPosition and repaint, while user actions go through ScrollTo, which also fires OnScroll.
 * MouseDown records the part under the pointer in held_; for an arrow or the track it steps once
 * and starts the repeat timer, whose ticks keep stepping until MouseUp clears held_ and stops it.
 * MouseMove maps a thumb drag back to a position. ArrowHeight, ThumbRect and PartAt are recomputed
 * from the size and range on each call, so painting and hit testing agree.
 */
#include "toolkit/TScrollBar.h"

#include <algorithm>

#include "toolkit/Painters.h"
#include "toolkit/TTimer.h"

namespace vcl {

namespace {
// Delay before a held arrow or track first repeats, then the period of later repeats; RepeatTick
// switches the timer to the shorter one.
const std::uint32_t kFirstRepeatMs = 400;
const std::uint32_t kRepeatMs = 50;
// Smallest thumb length in pixels; a track shorter than this shows no thumb at all.
const int kMinThumb = 8;
}  // namespace

// The bar owns its repeat timer, which starts disabled; MouseDown enables it and MouseUp disables
// it.
TScrollBar::TScrollBar(TComponent* owner, TControl* parent) : TControl(owner, parent) {
    repeat_ = new TTimer(this);
    repeat_->SetEnabled(false);
    repeat_->OnTimer = [this](TObject&) { RepeatTick(); };
}

// The highest first visible item. With 100 items and a page of 10, positions run 0..90; when the
// page covers every item it is 0.
int TScrollBar::MaxPosition() const { return std::max(0, count_ - page_); }

// Counts below 0 become 0 and pages below 1 become 1, so MaxPosition is never negative. The
// position is re-clamped to the new range without calling OnScroll.
void TScrollBar::SetRange(int count, int page) {
    count = std::max(0, count);
    page = std::max(1, page);
    if (count == count_ && page == page_) return;
    count_ = count;
    page_ = page;
    position_ = std::clamp(position_, 0, MaxPosition());
    Invalidate();
}

void TScrollBar::SetPosition(int position) {
    position = std::clamp(position, 0, MaxPosition());
    if (position == position_) return;
    position_ = position;
    Invalidate();
}

// User moves clamp first, so OnScroll fires once and only for a real change; pressing the up arrow
// at position 0 does nothing.
void TScrollBar::ScrollTo(int position) {
    position = std::clamp(position, 0, MaxPosition());
    if (position == position_) return;
    SetPosition(position);
    if (OnScroll) OnScroll(position_);
}

// Arrows are square at the bar's width, but each takes at most half the height, so on a short bar
// the two never overlap.
int TScrollBar::ArrowHeight() const { return std::min(Width(), Height() / 2); }

// The thumb's length is the page's share of the track, at least kMinThumb, and its top moves over
// the rest of the track in proportion to position_. Example: height 200 and width 16 give 16-pixel
// arrows and a 168-pixel track; count 100 and page 10 give length 16, and position 45 of 90 puts
// the top at 16 + 152*45/90 = 92.
TRect TScrollBar::ThumbRect() const {
    int arrow = ArrowHeight();
    int track = Height() - 2 * arrow;
    if (!Scrollable() || track < kMinThumb) return {};
    int len = std::max(kMinThumb, track * page_ / count_);
    int top = arrow + (track - len) * position_ / MaxPosition();
    return {0, top, Width(), top + len};
}

// Arrows are tested before the thumb, so they respond even when ThumbRect is empty; a click on the
// track above or below the thumb pages that way.
TScrollBar::Part TScrollBar::PartAt(int y) const {
    int arrow = ArrowHeight();
    if (y < arrow) return Part::UpArrow;
    if (y >= Height() - arrow) return Part::DownArrow;
    TRect thumb = ThumbRect();
    if (thumb.IsEmpty()) return Part::None;
    if (y < thumb.top) return Part::PageUp;
    if (y >= thumb.bottom) return Part::PageDown;
    return Part::Thumb;
}

// A part looks pressed only while it is held and the pointer is still on it; with no thumb the
// whole track is painted plain.
void TScrollBar::Paint(TCanvas& canvas) {
    int arrow = ArrowHeight();
    bool enabled = Enabled() && Scrollable();
    PaintScrollArrow(canvas, {0, 0, Width(), arrow}, true, held_ == Part::UpArrow && pointerOnHeld_, enabled);
    PaintScrollArrow(canvas, {0, Height() - arrow, Width(), Height()}, false,
                     held_ == Part::DownArrow && pointerOnHeld_, enabled);
    TRect track{0, arrow, Width(), Height() - arrow};
    TRect thumb = ThumbRect();
    if (thumb.IsEmpty()) {
        PaintScrollTrack(canvas, track, false);
        return;
    }
    PaintScrollTrack(canvas, {0, track.top, Width(), thumb.top}, held_ == Part::PageUp && pointerOnHeld_);
    PaintScrollTrack(canvas, {0, thumb.bottom, Width(), track.bottom}, held_ == Part::PageDown && pointerOnHeld_);
    PaintScrollThumb(canvas, thumb);
}

// Arrows move one item and the track moves one page; ScrollTo clamps, so a step past either end
// stops there. The thumb and None do nothing here.
void TScrollBar::Step() {
    switch (held_) {
        case Part::UpArrow: ScrollTo(position_ - 1); break;
        case Part::DownArrow: ScrollTo(position_ + 1); break;
        case Part::PageUp: ScrollTo(position_ - page_); break;
        case Part::PageDown: ScrollTo(position_ + page_); break;
        default: break;
    }
}

// Other buttons, a disabled bar or a bar that cannot scroll leave held_ at None, so MouseMove and
// MouseUp then ignore the pointer.
void TScrollBar::MouseDown(TMouseButton button, TShiftState, int, int y) {
    if (button != TMouseButton::mbLeft || !Enabled() || !Scrollable()) return;
    held_ = PartAt(y);
    pointerOnHeld_ = true;
    lastY_ = y;
    if (held_ == Part::Thumb) {
        // Records where in the thumb it was grabbed, so the drag keeps that point under the
        // pointer instead of jumping the thumb's top to it.
        dragOffset_ = y - ThumbRect().top;
    } else {
        // An arrow or track press acts at once, then repeats after the longer first delay.
        Step();
        repeat_->SetInterval(kFirstRepeatMs);
        repeat_->SetEnabled(true);
    }
    Invalidate();
}

void TScrollBar::MouseMove(TShiftState, int x, int y) {
    if (held_ == Part::None) return;
    lastY_ = y;
    if (held_ == Part::Thumb) {
        TRect thumb = ThumbRect();
        int arrow = ArrowHeight();
        // room is how far the thumb's top can travel within the track; with no room there is
        // nothing to map.
        int room = Height() - 2 * arrow - thumb.Height();
        if (room <= 0) return;
        // top is the thumb's wanted offset into the track, kept inside it. Example: room 152,
        // MaxPosition 90 and top 76 give (76*90*2 + 152) / 304 = 45.
        int top = std::clamp(y - dragOffset_ - arrow, 0, room);
        // Rounded to the nearest position, so that the thumb follows the pointer evenly.
        ScrollTo((top * MaxPosition() * 2 + room) / (2 * room));
        return;
    }
    // For arrows and the track, moving only decides whether the pointer is still over the held
    // part, which sets the pressed look and whether RepeatTick steps.
    bool on = x >= 0 && x < Width() && PartAt(y) == held_;
    if (on != pointerOnHeld_) {
        pointerOnHeld_ = on;
        Invalidate();
    }
}

// Releasing ends the hold and stops the repeat; no step is taken on release.
void TScrollBar::MouseUp(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft || held_ == Part::None) return;
    held_ = Part::None;
    repeat_->SetEnabled(false);
    Invalidate();
}

// lastY_ is used because as pages scroll the thumb moves under a pointer that stays still, and the
// paging should stop once the thumb reaches it.
void TScrollBar::RepeatTick() {
    repeat_->SetInterval(kRepeatMs);
    // A page step goes on only while the pointer is still beyond the thumb on that side.
    if (held_ == Part::PageUp || held_ == Part::PageDown) pointerOnHeld_ = PartAt(lastY_) == held_;
    if (pointerOnHeld_) Step();
    Invalidate();
}

}  // namespace vcl
