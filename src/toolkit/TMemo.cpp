/*
 * A multi-line text box over a UTF-32 copy of its text: text_ holds the characters with "\n"
 * breaks, and caret_ and anchor_ index into it with the selection between them. Relayout wraps
 * each line into rows_ (start, end, wrapped) for the current font and text width, and EnsureLayout
 * reruns it lazily when the text, the font or the width has changed; methods that read rows call
 * it first. Every edit goes through Replace, which marks the layout stale and moves the caret;
 * MoveCaret then scrolls the caret into view, restarts the blink and repaints. The embedded scroll
 * bar and topRow_ are kept in step through ScrollTo.
 */
#include "toolkit/TMemo.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Utf8.h"
#include "toolkit/Desktop.h"
#include "toolkit/Painters.h"
#include "toolkit/TClipboard.h"
#include "toolkit/TForm.h"
#include "toolkit/TScrollBar.h"
#include "toolkit/TTimer.h"
#include "toolkit/TextWrap.h"

namespace vcl {

namespace {

using plat::DecodeUtf8;
using plat::EncodeUtf8;

const int kEdge = 2;    // the sunken client edge
const int kMargin = 1;  // between the edge or the scroll bar and the text
const std::uint32_t kBlinkMs = 530;
const int kWheelLines = 3;

// Covers the C0 controls, DEL and the C1 range.
bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

// Text from outside (set by the program or pasted): line breaks of any system become "\n",
// a tab a blank, and other control characters are dropped.
std::u32string Clean(const std::string& utf8) {
    std::u32string in = DecodeUtf8(utf8), out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t ch = in[i];
        if (ch == U'\r') {
            // Both "\r\n" and a lone "\r" become a single "\n".
            if (i + 1 < in.size() && in[i + 1] == U'\n') ++i;
            out += U'\n';
        } else if (ch == U'\t') {
            out += U' ';
        } else if (ch == U'\n' || !IsControl(ch)) {
            out += ch;
        }
    }
    return out;
}

}  // namespace

TMemo::TMemo(TComponent* owner, TControl* parent) : TControl(owner, parent) {
    TabStop = true;
    SetColor(clWindow);
    // The memo is both owner and parent of the bar, and the bar's OnScroll drives ScrollTo, so
    // dragging it moves the text.
    scrollBar_ = new TScrollBar(this, this);
    scrollBar_->OnScroll = [this](int position) { ScrollTo(position); };
    blink_ = new TTimer(this);
    blink_->SetInterval(kBlinkMs);
    blink_->OnTimer = [this](TObject&) { Blink(); };
}

// The scroll bar goes first, while it still has a form to tell that it is gone.
TMemo::~TMemo() { delete scrollBar_; }

// ---- text and selection --------------------------------------------------------------------

std::string TMemo::Text() const { return EncodeUtf8(text_); }

void TMemo::SetText(const std::string& utf8) {
    text_ = Clean(utf8);
    // The caret goes back to the start with no selection, the remembered column and the scroll
    // position are cleared, and the layout is rebuilt at once so the scroll bar's range fits the
    // new text.
    caret_ = anchor_ = 0;
    atRowEnd_ = false;
    goalX_ = -1;
    topRow_ = 0;
    layoutValid_ = false;
    EnsureLayout();
    Invalidate();
}

std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t nl = text_.find(U'\n', from);
        // When no break is left, nl is npos and substr takes the rest, so a trailing "\n" yields
        // an empty last line and empty text yields a single empty line.
        lines.push_back(EncodeUtf8(std::u32string_view(text_).substr(from, nl - from)));
        if (nl == std::u32string::npos) break;
        from = nl + 1;
    }
    return lines;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
    std::string all;
    // Lines are joined with "\n" and go through SetText, so the caret and scroll position are
    // reset.
    for (std::size_t i = 0; i < lines.size(); ++i) all += (i ? "\n" : "") + lines[i];
    SetText(all);
}

int TMemo::SelStart() const { return std::min(caret_, anchor_); }
int TMemo::SelLength() const { return std::abs(caret_ - anchor_); }

std::string TMemo::SelText() const {
    return EncodeUtf8(
        std::u32string_view(text_).substr(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelLength())));
}

void TMemo::SetSelection(int anchor, int caret) {
    int n = static_cast<int>(text_.size());
    // The anchor is set first, so the extending MoveCaret keeps it; both ends are clamped to the
    // text.
    anchor_ = std::clamp(anchor, 0, n);
    MoveCaret(std::clamp(caret, 0, n), true);
}

void TMemo::SelectAll() { SetSelection(0, static_cast<int>(text_.size())); }

void TMemo::CopyToClipboard() {
    if (SelLength() > 0) Clipboard().SetAsText(SelText());
}

void TMemo::CutToClipboard() {
    if (SelLength() == 0) return;
    Clipboard().SetAsText(SelText());
    // Replacing the selection with nothing deletes it.
    Replace({});
}

void TMemo::PasteFromClipboard() {
    // The text comes later, and the memo may be gone by then.
    Clipboard().RequestText([this, alive = std::weak_ptr<int>(alive_)](const std::string& text) {
        if (alive.expired()) return;
        std::u32string with = Clean(text);
        // Pasted text that cleans to nothing leaves the selection as it is.
        if (!with.empty()) Replace(with);
    });
}

void TMemo::Replace(const std::u32string& with) {
    // The caret lands just after the inserted text with no selection; e.g. with 2..5 of "abcdef"
    // selected, typing "X" gives "abXf" with the caret at 3.
    int from = SelStart();
    text_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(SelLength()), with);
    layoutValid_ = false;
    goalX_ = -1;
    MoveCaret(from + static_cast<int>(with.size()), false);
}

// ---- layout ----------------------------------------------------------------------------------

TRect TMemo::TextRect() const {
    // Rows are laid out inside the edge, with one pixel of margin on the left and one to the left
    // of the scroll bar; there is no vertical margin.
    return {kEdge + kMargin, kEdge, Width() - kEdge - scrollWidth_ - kMargin, Height() - kEdge};
}

void TMemo::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    LayoutScrollBar();
}

void TMemo::ScaleBy(int m, int d) {
    TControl::ScaleBy(m, d);
    // Rounds to nearest: a width of 17 at 144/96 gives (2448 + 48) / 96 = 26; cached character
    // widths are dropped so they are measured again.
    scrollWidth_ = (scrollWidth_ * m + d / 2) / d;
    widths_.clear();
    LayoutScrollBar();
}

void TMemo::LayoutScrollBar() {
    scrollBar_->SetBounds(Width() - kEdge - scrollWidth_, kEdge, scrollWidth_, std::max(0, Height() - 2 * kEdge));
}

int TMemo::CharWidth(char32_t ch) {
    // Widths are cached per character; Relayout empties the cache when the font spec changes.
    auto it = widths_.find(ch);
    if (it != widths_.end()) return it->second;
    int w = Desktop().Fonts().TextWidth(Font.Spec(), EncodeUtf8(std::u32string(1, ch)));
    widths_[ch] = w;
    return w;
}

int TMemo::LineHeight() {
    EnsureLayout();
    return lineHeight_;
}

void TMemo::EnsureLayout() {
    // Relays out only when the layout is marked stale or the font spec or text width differs from
    // what the rows were made for.
    if (layoutValid_ && layoutFont_ == Font.Spec() && layoutWidth_ == TextRect().Width()) return;
    Relayout();
}

void TMemo::Relayout() {
    if (layoutFont_ != Font.Spec()) widths_.clear();
    layoutFont_ = Font.Spec();
    layoutWidth_ = TextRect().Width();
    // At least 1, so the divisions by the line height elsewhere never divide by zero.
    lineHeight_ = std::max(1, Desktop().Fonts().Metrics(layoutFont_).Height());
    rows_.clear();
    int n = static_cast<int>(text_.size()), start = 0;
    for (;;) {
        int nl = start;
        while (nl < n && text_[static_cast<std::size_t>(nl)] != U'\n') ++nl;
        // Each hard line is wrapped on its own; the loop runs once more after a final "\n", so the
        // line after it is wrapped too.
        WrapLine(start, nl, std::max(1, layoutWidth_));
        if (nl == n) break;
        start = nl + 1;
    }
    layoutValid_ = true;
    // The range is the row count with a page of whole visible rows; clamping topRow_ to the bar's
    // greatest position pulls the view back when the text shrinks or the box grows.
    scrollBar_->SetRange(static_cast<int>(rows_.size()), std::max(1, TextRect().Height() / lineHeight_));
    topRow_ = std::clamp(topRow_, 0, scrollBar_->MaxPosition());
    scrollBar_->SetPosition(topRow_);
}

void TMemo::WrapLine(int start, int end, int width) {
    const auto line =
        std::u32string_view(text_).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    for (const WrapRow& r : vcl::WrapLine(line, width, [this](char32_t ch) { return CharWidth(ch); }))
        rows_.push_back({start + r.start, start + r.end, r.wrapped});
}

std::vector<std::string> TMemo::Rows() {
    EnsureLayout();
    std::vector<std::string> out;
    for (const Row& r : rows_)
        out.push_back(EncodeUtf8(std::u32string_view(text_).substr(static_cast<std::size_t>(r.start),
                                                                   static_cast<std::size_t>(r.end - r.start))));
    return out;
}

int TMemo::TopRow() {
    EnsureLayout();
    return topRow_;
}

int TMemo::VisibleRows() { return std::max(1, TextRect().Height() / LineHeight()); }

int TMemo::RowOf(int index, bool atRowEnd) {
    EnsureLayout();
    // Finds by binary search the last row whose start is at or before index.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), index, [](int i, const Row& r) { return i < r.start; });
    int row = static_cast<int>(it - rows_.begin()) - 1;
    // At a wrap point the index is both the end of one row and the start of the next; atRowEnd
    // picks the earlier row, so a caret placed after a wrapped row's last character stays on that
    // row.
    if (atRowEnd && row > 0 && rows_[static_cast<std::size_t>(row - 1)].wrapped &&
        rows_[static_cast<std::size_t>(row - 1)].end == index)
        --row;
    return std::max(0, row);
}

int TMemo::CaretRow() { return RowOf(caret_, atRowEnd_); }

int TMemo::XOf(const Row& row, int index) {
    int x = 0;
    // Adds the widths from the row's start to index, stopping at the row's end.
    for (int i = row.start; i < std::min(index, row.end); ++i) x += CharWidth(text_[static_cast<std::size_t>(i)]);
    return x;
}

int TMemo::IndexAt(int row, int x, bool& atRowEnd) {
    EnsureLayout();
    const Row& r = rows_[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(rows_.size()) - 1))];
    int left = 0;
    atRowEnd = false;
    for (int i = r.start; i < r.end; ++i) {
        int w = CharWidth(text_[static_cast<std::size_t>(i)]);
        // Picks the character whose left half holds x; e.g. with widths 6 and 8 from 0, x = 2
        // gives the first character and x = 3 the second.
        if (x < left + (w + 1) / 2) return i;
        left += w;
    }
    // Past the last character the result is the row's end; on a wrapped row atRowEnd keeps the
    // caret on this row rather than at the start of the next.
    atRowEnd = r.wrapped;
    return r.end;
}

int TMemo::RowAtY(int y) {
    int dy = y - TextRect().top;
    // Rounds down for y above the text, so one pixel above it gives row -1 relative to the top,
    // not 0.
    int offset = dy >= 0 ? dy / LineHeight() : -1 - (-dy - 1) / LineHeight();
    return std::clamp(topRow_ + offset, 0, static_cast<int>(rows_.size()) - 1);
}

// ---- scrolling and the caret -----------------------------------------------------------------

void TMemo::ScrollTo(int topRow) {
    EnsureLayout();
    topRow = std::clamp(topRow, 0, scrollBar_->MaxPosition());
    // The bar's position is set even when the top is unchanged, so it matches the clamped value.
    scrollBar_->SetPosition(topRow);
    if (topRow == topRow_) return;
    topRow_ = topRow;
    Invalidate();
}

void TMemo::ScrollToCaret() {
    int row = CaretRow(), top = topRow_;
    if (row < top) top = row;
    // Scrolls the least amount: the caret's row becomes either the top row or the bottom visible
    // row.
    if (row >= top + VisibleRows()) top = row - VisibleRows() + 1;
    ScrollTo(top);
}

void TMemo::MoveCaret(int index, bool extend, bool atRowEnd) {
    caret_ = std::clamp(index, 0, static_cast<int>(text_.size()));
    if (!extend) anchor_ = caret_;
    atRowEnd_ = atRowEnd;
    ScrollToCaret();
    RestartBlink();
    Invalidate();
}

void TMemo::MoveToRow(int row, bool extend) {
    EnsureLayout();
    row = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
    // goalX_ keeps the caret's x from the first vertical move, so Up and Down through shorter rows
    // come back to the same column; horizontal moves, clicks and edits reset it to -1.
    if (goalX_ < 0) goalX_ = XOf(rows_[static_cast<std::size_t>(CaretRow())], caret_);
    bool end = false;
    int index = IndexAt(row, goalX_, end);
    MoveCaret(index, extend, end);
}

TRect TMemo::CaretRect() {
    EnsureLayout();
    int row = CaretRow();
    // Empty when the caret's row is off screen; the row just past the whole visible rows still
    // counts, since it may be partly shown.
    if (row < topRow_ || row > topRow_ + VisibleRows()) return {};
    TRect t = TextRect();
    int x = t.left + XOf(rows_[static_cast<std::size_t>(row)], caret_);
    int y = t.top + (row - topRow_) * lineHeight_;
    // The caret is one pixel wide, clipped to the area inside the edge and left of the scroll bar,
    // margin included.
    return TRect{x, y, x + 1, y + lineHeight_}.Intersect({kEdge, kEdge, t.right + kMargin, t.bottom});
}

bool TMemo::HasFocus() const {
    TForm* f = Form();
    // Focus counts only while the form is the active window, so an inactive form shows neither
    // caret nor selection.
    return Focused() && f && f->Active();
}

bool TMemo::CaretVisible() const { return HasFocus() && caretOn_; }

// The timer runs while the box is unfocused too, because a form may hand the focus over
// without telling; a tick then changes no pixel.
void TMemo::RestartBlink() {
    caretOn_ = true;
    // Disabling and enabling the timer starts its interval over, so the caret stays lit for a full
    // period after each move.
    blink_->SetEnabled(false);
    blink_->SetEnabled(true);
}

void TMemo::Blink() {
    caretOn_ = !caretOn_;
    // Only the caret's rectangle is repainted.
    if (HasFocus()) InvalidateRect(CaretRect());
}

void TMemo::FocusChanged(bool focused) {
    // Losing the focus ends a mouse-drag selection.
    if (!focused) selecting_ = false;
    RestartBlink();
    Invalidate();
}

// ---- painting --------------------------------------------------------------------------------

void TMemo::Paint(TCanvas& canvas) {
    EnsureLayout();
    PaintClientEdge(canvas, {0, 0, Width(), Height()});
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = Color();
    canvas.FillRect({kEdge, kEdge, Width() - kEdge, Height() - kEdge});

    TRect inner{kEdge, kEdge, Width() - kEdge - scrollWidth_, Height() - kEdge};
    TRect saved = canvas.Clip();
    TPoint o = canvas.Origin();
    // The clip is shifted into canvas coordinates by the origin and keeps the rows and the
    // selection inside the edge and left of the scroll bar.
    canvas.SetClip(saved.Intersect(inner.Offset(o.x, o.y)));

    TRect t = TextRect();
    bool showSelection = HasFocus() && SelLength() > 0;
    int selFrom = SelStart(), selTo = SelStart() + SelLength();
    // One row past the whole visible rows is drawn, so a partly shown last row appears.
    int last = std::min(static_cast<int>(rows_.size()) - 1, topRow_ + VisibleRows());
    for (int i = topRow_; i <= last; ++i) {
        const Row& r = rows_[static_cast<std::size_t>(i)];
        int y = t.top + (i - topRow_) * lineHeight_;
        std::u32string_view row = std::u32string_view(text_).substr(static_cast<std::size_t>(r.start),
                                                                    static_cast<std::size_t>(r.end - r.start));
        canvas.Font.Color = Font.Color;
        canvas.TextOut(t.left, y, EncodeUtf8(row));
        // Each row is first drawn in the normal colour; the selected part of it is then filled
        // with the highlight and its text drawn again at the same x, found by XOf.
        int a = std::max(selFrom, r.start), b = std::min(selTo, r.end);
        if (!showSelection || a >= b) continue;
        int xa = t.left + XOf(r, a), xb = t.left + XOf(r, b);
        canvas.Brush.Color = clHighlight;
        canvas.FillRect({xa, y, xb, y + lineHeight_});
        canvas.Font.Color = clHighlightText;
        canvas.TextOut(xa, y,
                       EncodeUtf8(row.substr(static_cast<std::size_t>(a - r.start), static_cast<std::size_t>(b - a))));
    }
    if (CaretVisible()) {
        TRect c = CaretRect();
        // The caret inverts the pixels under it, one vertical line per pixel column.
        canvas.Pen.Mode = TPenMode::pmNot;
        for (int x = c.left; x < c.right; ++x) {
            canvas.MoveTo(x, c.top);
            canvas.LineTo(x, c.bottom);
        }
        canvas.Pen.Mode = TPenMode::pmCopy;
    }
    canvas.SetClip(saved);
}

// ---- mouse -----------------------------------------------------------------------------------

void TMemo::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button != TMouseButton::mbLeft) return;
    EnsureLayout();
    bool end = false;
    // x is taken relative to the text's left edge; a click with Shift extends the selection from
    // the existing anchor.
    int index = IndexAt(RowAtY(y), x - TextRect().left, end);
    goalX_ = -1;
    MoveCaret(index, shift.shift, end);
    selecting_ = true;
}

void TMemo::MouseMove(TShiftState shift, int x, int y) {
    if (!selecting_ || !shift.left) return;
    EnsureLayout();
    // Above or below the text the selection reaches one row further each move, scrolling.
    TRect t = TextRect();
    // Dragging above the text aims at topRow_ - 1, and below it at the row after the visible ones;
    // MoveCaret then scrolls that row into view, so each move scrolls one row further.
    int row = y < t.top ? topRow_ - 1 : y >= t.bottom ? topRow_ + VisibleRows() : RowAtY(y);
    bool end = false;
    int index = IndexAt(row, x - t.left, end);
    // An unchanged position skips the repaint.
    if (index == caret_ && end == atRowEnd_) return;
    goalX_ = -1;
    MoveCaret(index, true, end);
}

void TMemo::MouseUp(TMouseButton button, TShiftState, int, int) {
    if (button == TMouseButton::mbLeft) selecting_ = false;
}

void TMemo::MouseWheel(int delta, TShiftState) {
    wheelRest_ += delta;
    // Partial notches add up in wheelRest_: two deltas of 60 make one notch, which scrolls 3 rows
    // up.
    int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    if (notches) ScrollTo(TopRow() - notches * kWheelLines);
}

// ---- keyboard --------------------------------------------------------------------------------

bool TMemo::WantsKey(std::uint32_t key) const {
    // The box asks to receive Enter and the arrows, whose codes run from Left to Down.
    return key == plat::VK_RETURN || (key >= plat::VK_LEFT && key <= plat::VK_DOWN);
}

bool TMemo::KeyDown(std::uint32_t key, TShiftState shift) {
    using namespace plat;
    EnsureLayout();
    int n = static_cast<int>(text_.size());
    bool hasSel = SelLength() > 0;
    // The Ctrl shortcuts apply only without Alt; other Ctrl keys fall through, so Ctrl+Home and
    // Ctrl+End still work below.
    if (shift.ctrl && !shift.alt) {
        switch (key) {
            case 'A': SelectAll(); return true;
            case 'C': CopyToClipboard(); return true;
            case 'X': CutToClipboard(); return true;
            case 'V': PasteFromClipboard(); return true;
            default: break;
        }
    }
    switch (key) {
        case VK_LEFT:
            goalX_ = -1;
            // With a selection and no Shift, Left collapses it to its start and Right to its end
            // instead of moving one character; MoveCaret clamps moves at the ends of the text.
            MoveCaret(hasSel && !shift.shift ? SelStart() : caret_ - 1, shift.shift);
            return true;
        case VK_RIGHT:
            goalX_ = -1;
            MoveCaret(hasSel && !shift.shift ? SelStart() + SelLength() : caret_ + 1, shift.shift);
            return true;
        case VK_UP: MoveToRow(CaretRow() - 1, shift.shift); return true;
        case VK_DOWN: MoveToRow(CaretRow() + 1, shift.shift); return true;
        case VK_PRIOR:
        case VK_NEXT: {
            // The page keys scroll the view by a page and move the caret by as many rows, keeping
            // its column through goalX_.
            int page = key == VK_PRIOR ? -VisibleRows() : VisibleRows();
            int row = CaretRow() + page;
            ScrollTo(topRow_ + page);
            MoveToRow(row, shift.shift);
            return true;
        }
        case VK_HOME: {
            goalX_ = -1;
            // Home goes to the start of the caret's visual row, and Ctrl+Home to the start of the
            // text.
            MoveCaret(shift.ctrl ? 0 : rows_[static_cast<std::size_t>(CaretRow())].start, shift.shift);
            return true;
        }
        case VK_END: {
            goalX_ = -1;
            if (shift.ctrl) {
                MoveCaret(n, shift.shift);
            } else {
                const Row& r = rows_[static_cast<std::size_t>(CaretRow())];
                // On a wrapped row, End sets atRowEnd so the caret stays at this row's end and not
                // at the start of the next.
                MoveCaret(r.end, shift.shift, r.wrapped);
            }
            return true;
        }
        case VK_BACK:
            // With no selection, Backspace and Delete first select the character beside the caret
            // so that Replace removes it; at the start or end of the text the empty selection
            // leaves the text unchanged.
            if (!hasSel && caret_ > 0) anchor_ = caret_ - 1;
            Replace({});
            return true;
        case VK_DELETE:
            if (!hasSel && caret_ < n) anchor_ = caret_ + 1;
            Replace({});
            return true;
        // Enter inserts a line break in place of any selection.
        case VK_RETURN: Replace(U"\n"); return true;
        default: return false;
    }
}

void TMemo::KeyPress(char32_t ch) {
    // Control characters arrive with keys this box has handled already (Enter, Backspace, Ctrl+C).
    if (IsControl(ch) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return;
    Replace(std::u32string(1, ch));
}

}  // namespace vcl
