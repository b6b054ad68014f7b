// A multi-line edit box: the text wraps at the box's width, a vertical scroll bar, a blinking
// caret, typing, selection with the mouse and the keyboard, and cut, copy and paste.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/TControl.h"

namespace vcl {

class TScrollBar;
class TTimer;

class TMemo : public TControl {
public:
    TMemo(TComponent* owner, TControl* parent);
    ~TMemo() override;

    // The text, lines separated by "\n".
    std::string Text() const;
    void SetText(const std::string& utf8);
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);

    // The selection, in characters from the start of the text; the caret is at its moving end.
    int SelStart() const;
    int SelLength() const;
    std::string SelText() const;
    int CaretIndex() const { return caret_; }
    void SetSelection(int anchor, int caret);
    void SelectAll();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // The text as shown: one entry per row after wrapping, and the first row in view.
    std::vector<std::string> Rows();
    int TopRow();
    int VisibleRows();  // rows that fit whole
    TScrollBar* ScrollBar() const { return scrollBar_; }
    TRect TextRect() const;     // where the text goes, in the memo's own coordinates
    TRect CaretRect();          // empty while the caret's row is out of view
    bool CaretVisible() const;  // focused, in an active window, and in the on phase of its blink

    bool IsWindowed() const override { return true; }
    void SetBounds(int left, int top, int width, int height) override;
    void ScaleBy(int m, int d) override;
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseWheel(int delta, TShiftState shift) override;
    bool WantsKey(std::uint32_t key) const override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;
    void KeyPress(char32_t ch) override;
    void FocusChanged(bool focused) override;

private:
    struct Row {
        int start, end;  // characters; end is before the line break, or where the row wraps
        bool wrapped;    // the next row goes on with the same line
    };

    void EnsureLayout();
    void Relayout();
    void LayoutScrollBar();
    void WrapLine(int start, int end, int width);
    int CharWidth(char32_t ch);
    int LineHeight();
    int RowOf(int index, bool atRowEnd);
    int CaretRow();
    int XOf(const Row& row, int index);
    int IndexAt(int row, int x, bool& atRowEnd);
    int RowAtY(int y);
    void ScrollTo(int topRow);
    void ScrollToCaret();
    void MoveCaret(int index, bool extend, bool atRowEnd = false);
    void MoveToRow(int row, bool extend);
    void Replace(const std::u32string& with);
    void RestartBlink();
    void Blink();
    bool HasFocus() const;

    std::u32string text_;
    std::vector<Row> rows_;
    bool layoutValid_ = false;
    plat::FontSpec layoutFont_;
    int layoutWidth_ = -1;
    std::unordered_map<char32_t, int> widths_;
    int lineHeight_ = 0;

    int caret_ = 0, anchor_ = 0;
    bool atRowEnd_ = false;  // a caret between two wrapped rows is shown at the end of the upper one
    int goalX_ = -1;         // kept by Up, Down and the page keys, so a column survives short rows
    int topRow_ = 0;
    int wheelRest_ = 0;
    bool selecting_ = false;
    bool caretOn_ = true;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // a paste that answers later checks it
    int scrollWidth_ = 16;

    TScrollBar* scrollBar_ = nullptr;
    TTimer* blink_ = nullptr;
};

}  // namespace vcl
