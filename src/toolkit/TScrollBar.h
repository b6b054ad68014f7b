// A vertical scroll bar: arrow buttons, a thumb to drag and a track to click, each repeating
// while held. It shows a position within a count of items of which a page is in view.
#pragma once

#include <functional>

#include "toolkit/TControl.h"

namespace vcl {

class TTimer;

class TScrollBar : public TControl {
public:
    TScrollBar(TComponent* owner, TControl* parent);

    // count items, page of them in view; the position runs from 0 to MaxPosition().
    void SetRange(int count, int page);
    int Count() const { return count_; }
    int Page() const { return page_; }
    int Position() const { return position_; }
    int MaxPosition() const;
    void SetPosition(int position);  // clamped; OnScroll is not called
    bool Scrollable() const { return MaxPosition() > 0; }

    // Called with the new position after the user moved it.
    std::function<void(int position)> OnScroll;

    // Geometry in the bar's own coordinates, for painting and for tests.
    int ArrowHeight() const;
    TRect ThumbRect() const;  // empty when nothing can scroll

    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    enum class Part { None, UpArrow, DownArrow, PageUp, PageDown, Thumb };
    Part PartAt(int y) const;
    void Step();  // one step of the held part
    void ScrollTo(int position);
    void RepeatTick();

    int count_ = 0, page_ = 1, position_ = 0;
    Part held_ = Part::None;
    bool pointerOnHeld_ = false;
    int lastY_ = 0;
    int dragOffset_ = 0;  // from the thumb's top to the pointer
    TTimer* repeat_ = nullptr;
};

}  // namespace vcl
