/*
 * Keeps the text as UTF-8 with a byte-offset caret, a scroll offset (the first byte shown) and one
 * flag for "everything selected", so there is no partial selection. Keys and typed characters edit
 * through Insert and DeleteSelection and step with Prev and Next, so the caret always sits on a
 * code point boundary. Paint draws the box and also moves scroll_ so the caret stays in view.
 * MouseDown reads scroll_ as the last paint left it when it maps a click to a caret position.
 */
#include "toolkit/TEdit.h"

#include "platform/Utf8.h"
#include "toolkit/Desktop.h"
#include "toolkit/Painters.h"
#include "toolkit/TForm.h"

namespace vcl {

namespace {

// Paint starts the text at this x and MouseDown subtracts it from the click, so both must use the
// same value.
const int kMargin = 3;  // between the sunken edge and the text

}  // namespace

TEdit::TEdit(TComponent* owner, TControl* parent) : TControl(owner, parent) {
    // CanFocus needs a windowed control with TabStop set, and TEdit reports itself as windowed.
    TabStop = true;
    SetColor(clWindow);
}

// Fires no OnChange, since only Changed does. An empty text is never marked selected, so the
// highlight never shows on an empty box.
void TEdit::SetText(const std::string& utf8) {
    text_ = utf8;
    caret_ = text_.size();
    scroll_ = 0;
    allSelected_ = !text_.empty();
    Invalidate();
}

// At 0 there is nothing before, so the platform helper is not called.
std::size_t TEdit::Prev(std::size_t at) const { return at == 0 ? 0 : plat::PreviousCodePointStart(text_, at); }

// At or past the end this returns the size; otherwise `at` is advanced past one code point, e.g.
// from 1 to 3 over a two-byte "é".
std::size_t TEdit::Next(std::size_t at) const {
    if (at >= text_.size()) return text_.size();
    plat::NextCodePoint(text_, at);
    return at;
}

void TEdit::Changed() {
    Invalidate();
    if (OnChange) OnChange(*this);
}

// Because the selection is all or nothing, removing it empties the text. The false result tells
// Backspace and Delete to remove one code point instead.
bool TEdit::DeleteSelection() {
    if (!allSelected_) return false;
    allSelected_ = false;
    text_.clear();
    caret_ = scroll_ = 0;
    return true;
}

// Typing over a selection replaces the whole text: "abc" all selected, inserting "x" gives "x"
// with the caret at 1.
void TEdit::Insert(const std::string& utf8) {
    DeleteSelection();
    text_.insert(caret_, utf8);
    caret_ += utf8.size();
    Changed();
}

// Values above 0x10FFFF are not code points and are dropped before encoding.
void TEdit::KeyPress(char32_t ch) {
    // Control characters (Backspace, Enter, Esc, Tab as characters) are keys, not text.
    if (ch < 0x20 || ch == 0x7F || ch > 0x10FFFF) return;
    Insert(plat::EncodeUtf8(std::u32string(1, ch)));
}

bool TEdit::KeyDown(std::uint32_t key, TShiftState) {
    switch (key) {
        case plat::VK_BACK:
            // With the caret at 0 there is nothing to erase; returning early skips Changed, so
            // OnChange does not fire.
            if (!DeleteSelection()) {
                if (caret_ == 0) return true;
                // Erases one whole code point: "aé" with the caret at 3 gives from = 1, two bytes
                // go, and the caret moves to 1.
                const std::size_t from = Prev(caret_);
                text_.erase(from, caret_ - from);
                caret_ = from;
            }
            Changed();
            return true;
        case plat::VK_DELETE:
            if (!DeleteSelection()) {
                if (caret_ == text_.size()) return true;
                text_.erase(caret_, Next(caret_) - caret_);
            }
            Changed();
            return true;
        // With everything selected, Left and Right jump to the ends instead of stepping.
        case plat::VK_LEFT: caret_ = allSelected_ ? 0 : Prev(caret_); break;
        case plat::VK_RIGHT: caret_ = allSelected_ ? text_.size() : Next(caret_); break;
        case plat::VK_HOME: caret_ = 0; break;
        case plat::VK_END: caret_ = text_.size(); break;
        default: return false;
    }
    // Any caret key drops the all-selected state.
    allSelected_ = false;
    Invalidate();
    return true;
}

void TEdit::MouseDown(TMouseButton button, TShiftState, int x, int) {
    if (button != TMouseButton::mbLeft) return;
    allSelected_ = false;
    // The caret goes to the boundary between characters nearest to the click.
    const int at = x - kMargin;
    caret_ = scroll_;
    for (std::size_t next; caret_ < text_.size(); caret_ = next) {
        next = Next(caret_);
        const int left = Desktop().Fonts().TextWidth(Font.Spec(), text_.substr(scroll_, caret_ - scroll_));
        const int right = Desktop().Fonts().TextWidth(Font.Spec(), text_.substr(scroll_, next - scroll_));
        // Stops at the first boundary whose character midpoint lies right of the click. With a
        // first character 8 pixels wide the midpoint is (0+8+1)/2 = 4, so a click at x = 6 (at =
        // 3) leaves the caret before it. A click past the text leaves the caret at the end.
        if (at < (left + right + 1) / 2) break;
    }
    Invalidate();
}

void TEdit::Paint(TCanvas& canvas) {
    TRect r{0, 0, Width(), Height()};
    PaintClientEdge(canvas, r);
    canvas.Brush.Color = Enabled() ? Color() : clBtnFace;
    canvas.FillRect({2, 2, r.right - 2, r.bottom - 2});

    // Keep the caret inside the box: scroll right past it, or back to it.
    const int room = Width() - 2 * kMargin - 2;
    if (caret_ < scroll_) scroll_ = caret_;
    // Advances one code point at a time until the text between scroll_ and the caret fits in room,
    // so scrolling never splits a character.
    while (scroll_ < caret_ && canvas.TextWidth(text_.substr(scroll_, caret_ - scroll_)) > room)
        scroll_ = Next(scroll_);

    // The clip is in absolute canvas coordinates, so the origin is added. Intersecting with the
    // current clip keeps the text inside both the control's area and its sunken edge.
    canvas.SetClip(canvas.Clip().Intersect({canvas.Origin().x + 2, canvas.Origin().y + 2,
                                            canvas.Origin().x + Width() - 2, canvas.Origin().y + Height() - 2}));
    const std::string shown = text_.substr(scroll_);
    const int th = canvas.TextHeight("Wg");
    const int tx = kMargin, ty = (Height() - th) / 2;
    // The highlight and the caret show only while the form's window is also active.
    const bool focused = Focused() && Form()->Active();
    if (allSelected_ && focused) {
        canvas.Brush.Color = clHighlight;
        canvas.FillRect({tx, ty, tx + canvas.TextWidth(shown), ty + th});
        canvas.Font.Color = clHighlightText;
    } else {
        canvas.Font.Color = Enabled() ? clWindowText : clGrayText;
    }
    canvas.TextOut(tx, ty, shown);
    if (focused && !allSelected_) {
        // The caret line sits at the width of the visible text before the caret.
        const int cx = tx + canvas.TextWidth(text_.substr(scroll_, caret_ - scroll_));
        canvas.Pen.Color = clWindowText;
        canvas.MoveTo(cx, ty);
        canvas.LineTo(cx, ty + th);
    }
}

}  // namespace vcl
