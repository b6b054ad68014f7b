// A one-line text box: typing, Backspace and Delete, the caret keys, and the whole text
// selected after SetText, so that typing replaces it as in the system's name boxes.
#pragma once

#include <string>

#include "toolkit/TControl.h"

namespace vcl {

class TEdit : public TControl {
public:
    TEdit(TComponent* owner, TControl* parent);

    const std::string& Text() const { return text_; }  // UTF-8
    void SetText(const std::string& utf8);             // selects it all, caret at the end
    bool AllSelected() const { return allSelected_; }
    std::size_t CaretPos() const { return caret_; }  // a byte offset into Text()

    TNotifyEvent OnChange;  // after each change the user makes

    bool IsWindowed() const override { return true; }
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;
    void KeyPress(char32_t ch) override;

private:
    void Insert(const std::string& utf8);
    bool DeleteSelection();
    void Changed();
    std::size_t Prev(std::size_t at) const;  // code point boundaries
    std::size_t Next(std::size_t at) const;

    std::string text_;
    std::size_t caret_ = 0;
    std::size_t scroll_ = 0;  // the first byte shown, so the caret stays in view
    bool allSelected_ = false;
};

}  // namespace vcl
