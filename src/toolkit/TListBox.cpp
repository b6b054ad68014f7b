/*
 * A single-selection list box. Rows of ItemHeight start inside a 2-pixel sunken border; top_ is
 * the first item shown and index_ the selected one. SetItemIndex clamps the index and scrolls it
 * into view, while Select wraps it for user actions and fires Click only on a real change. Keys,
 * clicks and the wheel all go through Select or ScrollTo, and Paint draws only the rows from top_
 * that fit inside the border.
 */
#include "toolkit/TListBox.h"

#include <algorithm>

#include "toolkit/Desktop.h"
#include "toolkit/Painters.h"
#include "toolkit/TForm.h"

namespace vcl {

namespace {
const int kBorder = 2;                     // the sunken edge
const std::uint64_t kDoubleClickMs = 500;  // the system's default
}  // namespace

TListBox::TListBox(TComponent* owner, TControl* parent) : TControl(owner, parent) {
    TabStop = true;
    SetColor(clWindow);
}

int TListBox::ItemHeight() const {
    auto& fonts = Desktop().Fonts();
    // At least 16 pixels, otherwise the font's height plus 2.
    return std::max(16, fonts.Metrics(Font.Spec()).Height() + 2);
}

// Never below 1, so the page keys and scrolling keep working in a box too short for a row; e.g.
// height 40 and item height 18 give (40 - 4) / 18 = 2 rows.
int TListBox::VisibleRows() const { return std::max(1, (Height() - 2 * kBorder) / ItemHeight()); }

int TListBox::ItemAt(int y) const {
    if (y < kBorder || y >= Height() - kBorder) return -1;
    const int i = top_ + (y - kBorder) / ItemHeight();
    // A y below the last item counts as no item.
    return i < static_cast<int>(items_.size()) ? i : -1;
}

void TListBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    index_ = -1;
    top_ = 0;
    lastClickItem_ = -1;
    Invalidate();
}

void TListBox::ScrollTo(int top) {
    // The largest top that still fills the view: 10 items and 4 rows give 6, and fewer items than
    // rows give 0.
    const int most = std::max(0, static_cast<int>(items_.size()) - VisibleRows());
    top = std::clamp(top, 0, most);
    if (top == top_) return;
    top_ = top;
    Invalidate();
}

void TListBox::SetItemIndex(int index) {
    // A negative index or an empty list gives -1; an index past the end is clamped to the last
    // item.
    index = index < 0 || items_.empty() ? -1 : std::min(index, static_cast<int>(items_.size()) - 1);
    if (index != index_) {
        index_ = index;
        Invalidate();
    }
    if (index_ < 0) return;
    // Scrolls by the least amount: up so the item becomes the top row, or down so it becomes the
    // bottom row.
    if (index_ < top_)
        ScrollTo(index_);
    else if (index_ >= top_ + VisibleRows())
        ScrollTo(index_ - VisibleRows() + 1);
}

void TListBox::Select(int index) {
    const int before = index_;
    SetItemIndex(index);
    if (index_ != before) Click();
}

bool TListBox::WantsKey(std::uint32_t key) const { return key == plat::VK_RETURN && index_ >= 0; }

bool TListBox::KeyDown(std::uint32_t key, TShiftState) {
    const int last = static_cast<int>(items_.size()) - 1;
    const int page = VisibleRows();
    switch (key) {
        // With no selection, Up picks the first item, and Down goes from -1 to 0; in an empty list
        // last is -1, so nothing changes.
        case plat::VK_UP: Select(index_ < 0 ? 0 : std::max(0, index_ - 1)); return true;
        case plat::VK_DOWN: Select(std::min(last, index_ + 1)); return true;
        // Page keys move by a page less one row so the old item stays in view; e.g. with 5 visible
        // rows, PageDown from item 7 goes to 11.
        case plat::VK_PRIOR: Select(std::max(0, (index_ < 0 ? 0 : index_) - page + 1)); return true;
        case plat::VK_NEXT: Select(std::min(last, std::max(0, index_) + page - 1)); return true;
        case plat::VK_HOME: Select(0); return true;
        case plat::VK_END: Select(last); return true;
        case plat::VK_RETURN:
            if (index_ >= 0 && OnDblClick) OnDblClick(*this);
            return true;
        default: return false;
    }
}

void TListBox::MouseDown(TMouseButton button, TShiftState, int, int y) {
    if (button != TMouseButton::mbLeft) return;
    const int item = ItemAt(y);
    if (item < 0) return;
    // The double click is told by time here, so it does not matter whether the platform
    // reports it as a message of its own.
    const std::uint64_t now = Desktop().TickCount();
    // Two presses on the same item within 500 ms make a double click; the item is forgotten
    // afterwards, so a third quick press starts a new pair instead of making a second double
    // click.
    const bool dbl = item == lastClickItem_ && now - lastClickTime_ <= kDoubleClickMs;
    lastClickItem_ = dbl ? -1 : item;
    lastClickTime_ = now;
    Select(item);
    if (dbl && OnDblClick) OnDblClick(*this);
}

// Each 120-unit notch scrolls three items, and a positive delta scrolls up; integer division drops
// partial notches, so a delta of 60 scrolls nothing.
void TListBox::MouseWheel(int delta, TShiftState) { ScrollTo(top_ - delta / 120 * 3); }

void TListBox::Paint(TCanvas& canvas) {
    TRect r{0, 0, Width(), Height()};
    PaintClientEdge(canvas, r);
    canvas.Brush.Color = Enabled() ? Color() : clBtnFace;
    canvas.FillRect({kBorder, kBorder, r.right - kBorder, r.bottom - kBorder});

    const TPoint o = canvas.Origin();
    // The clip is in canvas coordinates, so the inner rectangle is shifted by the origin; a partly
    // shown last row is cut off at the border.
    canvas.SetClip(
        canvas.Clip().Intersect({o.x + kBorder, o.y + kBorder, o.x + Width() - kBorder, o.y + Height() - kBorder}));
    const int h = ItemHeight();
    // The focus rectangle is drawn only while the form is the active window.
    const bool focused = Focused() && Form()->Active();
    for (int i = top_, y = kBorder; i < static_cast<int>(items_.size()) && y < Height() - kBorder; ++i, y += h) {
        const TRect item{kBorder, y, Width() - kBorder, y + h};
        const bool selected = i == index_;
        canvas.Brush.Color = selected ? clHighlight : Color();
        canvas.FillRect(item);
        canvas.Font = Font;
        canvas.Font.Color = selected ? clHighlightText : clWindowText;
        if (OnDrawItem) {
            OnDrawItem(canvas, i, item, selected);
        } else {
            // The text is centred vertically within its row.
            canvas.TextOut(item.left + 2, y + (h - canvas.TextHeight("Wg")) / 2, items_[static_cast<std::size_t>(i)]);
        }
        if (selected && focused) PaintFocus(canvas, item);
    }
}

}  // namespace vcl
