// A list of lines with at most one selected: the mouse, the arrow and page keys and the wheel
// move the selection; a double click or Enter on an item runs OnDblClick.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/TControl.h"

namespace vcl {

class TListBox : public TControl {
public:
    TListBox(TComponent* owner, TControl* parent);

    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items);  // clears the selection, back to the top
    int ItemIndex() const { return index_; }        // -1: none
    void SetItemIndex(int index);                   // also scrolls it into view; no OnClick
    int TopIndex() const { return top_; }
    int ItemHeight() const;
    int ItemAt(int y) const;  // the item at y in the list's own coordinates, or -1

    TNotifyEvent OnDblClick;
    // Draws one item in place of its text (after the background, selected or not, is filled).
    std::function<void(TCanvas& canvas, int index, const TRect& rect, bool selected)> OnDrawItem;

    bool IsWindowed() const override { return true; }
    bool WantsKey(std::uint32_t key) const override;
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseWheel(int delta, TShiftState shift) override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;

private:
    int VisibleRows() const;
    void Select(int index);  // by the user: runs OnClick when it changes
    void ScrollTo(int top);

    std::vector<std::string> items_;
    int index_ = -1, top_ = 0;
    int lastClickItem_ = -1;
    std::uint64_t lastClickTime_ = 0;
};

}  // namespace vcl
