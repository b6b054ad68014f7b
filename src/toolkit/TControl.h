// A control: a rectangle on its parent that paints itself into the form's back bitmap and
// reacts to the mouse and the keyboard. Containers (forms, group boxes, panels) hold children.
#pragma once

#include <string>
#include <vector>

#include "toolkit/Graphics.h"
#include "toolkit/TCanvas.h"
#include "toolkit/TComponent.h"

namespace vcl {

class TForm;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

struct TShiftState {
    bool shift = false, ctrl = false, alt = false, left = false, right = false, middle = false;
};

class TControl : public TComponent {
public:
    TControl(TComponent* owner, TControl* parent);
    ~TControl() override;

    // Geometry, relative to the parent's client area.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetSize(int width, int height) { SetBounds(left_, top_, width, height); }
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    TRect FormRect() const;  // in the form's client coordinates

    TControl* Parent() const { return parent_; }
    const std::vector<TControl*>& Controls() const { return children_; }
    TForm* Form() const;  // the form this control lives on

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool IsShowing() const;  // visible, and every parent visible

    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(const std::string& c);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TFont Font;  // changes are applied by the layout before the first paint

    std::string Hint;
    bool AlignClient = false;  // fills the parent's client area
    bool ShowHint = false;

    // Keyboard focus: a control that can take it is a windowed control with TabStop set.
    bool TabStop = false;
    virtual bool IsWindowed() const { return false; }  // windowed controls paint above graphic ones
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();

    TNotifyEvent OnClick;

    void Invalidate();
    void InvalidateRect(const TRect& r);  // in the control's own coordinates
    // Inverts r (own coordinates) on the screen at once, where the control alone shows its
    // own pixels there (ShownPixels) and nothing waits for a paint: true when done.
    bool InvertShown(const TRect& r);
    // The scaling of the class library: positions, sizes and font heights by m/d.
    virtual void ScaleBy(int m, int d);
    // The scale given so far, ScaleM() / ScaleD(): pictures and marks drawn at their design
    // size are shown at it.
    int ScaleM() const { return scaleM_; }
    int ScaleD() const { return scaleD_; }

    // Painting: the canvas's origin is this control's top-left, its clip this control's area.
    virtual void Paint(TCanvas& canvas);
    // The pixels this control's Paint shows 1:1 from its top-left over its whole area, with
    // nothing drawn on them, or nullptr: the form then presents them without composing a copy.
    virtual const plat::PixelBuffer* ShownPixels() const { return nullptr; }

    // Input, in the control's own coordinates.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseWheel(int delta, TShiftState shift);
    // Keys a control takes for itself before the form's dialog keys (Enter in a memo).
    virtual bool WantsKey(std::uint32_t) const { return false; }
    virtual bool KeyDown(std::uint32_t key, TShiftState shift);  // true: used
    virtual bool KeyUp(std::uint32_t key, TShiftState shift);
    virtual void KeyPress(char32_t ch);
    virtual void FocusChanged(bool focused);
    // Alt+key with the control's accelerator letter (the letter after "&" in its caption).
    virtual bool Accelerate(char32_t upperLetter);
    virtual void Click();

    bool MouseInside() const { return mouseInside_; }
    bool MouseCaptured() const;

protected:
    // Changes without repainting, for forms whose window shows the change itself.
    void SetCaptionQuiet(const std::string& c) { caption_ = c; }
    void SetVisibleQuiet(bool v) { visible_ = v; }
    void SetBoundsQuiet(int left, int top, int width, int height) {
        left_ = left, top_ = top, width_ = width, height_ = height;
    }

private:
    friend class TForm;
    void AddChild(TControl* c);
    void RemoveChild(TControl* c);

    TControl* parent_;
    std::vector<TControl*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true, enabled_ = true;
    std::string caption_;
    TColor color_ = clBtnFace;
    bool mouseInside_ = false;
    int scaleM_ = 1, scaleD_ = 1;
};

// v * m / d rounded half away from zero: how the class library scales positions and sizes.
int ScaleInt(int v, int m, int d);

// "&Open" -> the letter after the ampersand ('O'), or 0; "&&" is a literal ampersand.
char32_t AcceleratorOf(const std::string& caption);

}  // namespace vcl
