/*
 * Keeps the control tree: each control links to its parent and lists its children, and the form at
 * the root receives invalidations, focus and capture. Positions are relative to the parent, so
 * FormRect adds the offsets up the chain, and InvalidateRect maps a local rectangle into form
 * coordinates clipped to the control. Destruction unhooks a control from its form, its children
 * and its parent, in that order. Most event handlers do nothing by default.
 */
#include "toolkit/TControl.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "toolkit/TApplication.h"
#include "toolkit/TForm.h"

namespace vcl {

TControl::TControl(TComponent* owner, TControl* parent) : TComponent(owner), parent_(parent) {
    if (parent_) {
        parent_->AddChild(this);
        // A child takes its parent's font when it is constructed.
        Font = parent_->Font;
    }
}

TControl::~TControl() {
    // The form is told first, while Form() can still walk up the parent chain to it.
    if (TForm* f = Form(); f && f != this) f->ControlGone(this);
    // Children are not freed here; they only lose their parent, so their own destructors skip
    // RemoveChild on this object.
    for (TControl* c : children_) c->parent_ = nullptr;
    if (parent_) parent_->RemoveChild(this);
}

void TControl::AddChild(TControl* c) { children_.push_back(c); }

void TControl::RemoveChild(TControl* c) { std::erase(children_, c); }

TForm* TControl::Form() const {
    const TControl* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

TRect TControl::FormRect() const {
    TRect r{0, 0, width_, height_};
    for (const TControl* c = this; c->parent_; c = c->parent_) r = r.Offset(c->left_, c->top_);
    return r;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // Invalidating before and after the change repaints both the old area and the new one.
    Invalidate();
    left_ = left, top_ = top, width_ = width, height_ = height;
    Invalidate();
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    // Focus is passed on before the control hides.
    if (!v && Focused()) Form()->SelectNext(true);
    Invalidate();
    visible_ = v;
    Invalidate();
}

void TControl::SetEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    Invalidate();
}

bool TControl::IsShowing() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return c->parent_ == nullptr;  // a form's own visibility is its window's
    return true;
}

void TControl::SetCaption(const std::string& c) {
    if (c == caption_) return;
    caption_ = c;
    Invalidate();
}

void TControl::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Invalidate();
}

bool TControl::CanFocus() const {
    if (!IsWindowed() || !TabStop) return false;
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->enabled_ || (c->parent_ && !c->visible_)) return false;
    return true;
}

bool TControl::Focused() const {
    TForm* f = Form();
    return f && f->ActiveControl() == this;
}

void TControl::SetFocus() {
    if (TForm* f = Form()) f->SetActiveControl(this);
}

void TControl::Invalidate() { InvalidateRect({0, 0, width_, height_}); }

void TControl::InvalidateRect(const TRect& r) {
    TForm* f = Form();
    // The form invalidates directly, without the IsShowing check, and a control with no form
    // invalidates nothing.
    if (!f || f == this) {
        if (f) f->InvalidateFormRect(r);
        return;
    }
    if (!IsShowing()) return;
    TRect fr = FormRect();
    // A control at (10, 20) in its form that invalidates {0, 0, 5, 5} marks {10, 20, 15, 25}; any
    // part outside the control is cut off.
    f->InvalidateFormRect(r.Offset(fr.left, fr.top).Intersect(fr));
}

bool TControl::InvertShown(const TRect& r) {
    TForm* f = Form();
    // A control that is not showing returns false, so the caller inverts the pixels itself.
    if (!f || f == this || !IsShowing()) return false;
    const TRect fr = FormRect();
    return f->InvertFormRect(r.Offset(fr.left, fr.top), *this);
}

// Rounds half away from zero: ScaleInt(5, 3, 2) = (15 + 1) / 2 = 8 and ScaleInt(-5, 3, 2) = (-15 -
// 1) / 2 = -8.
int ScaleInt(int v, int m, int d) { return (v * m + (v >= 0 ? d / 2 : -d / 2)) / d; }

void TControl::ScaleBy(int m, int d) {
    left_ = ScaleInt(left_, m, d);
    top_ = ScaleInt(top_, m, d);
    width_ = ScaleInt(width_, m, d);
    height_ = ScaleInt(height_, m, d);
    Font.Height = ScaleInt(Font.Height, m, d);
    scaleM_ *= m;
    scaleD_ *= d;
    // Scaling by 3/2 and then by 2/3 multiplies the stored factor by 6/6; dividing by the gcd
    // keeps it in lowest terms so it does not grow without end.
    const int g = std::gcd(scaleM_, scaleD_);
    scaleM_ /= g;
    scaleD_ /= g;
    for (TControl* c : children_) c->ScaleBy(m, d);
}

void TControl::Paint(TCanvas&) {}
void TControl::MouseDown(TMouseButton, TShiftState, int, int) {}
void TControl::MouseMove(TShiftState, int, int) {}
void TControl::MouseUp(TMouseButton, TShiftState, int, int) {}
void TControl::MouseEnter() {}
void TControl::MouseLeave() {}
void TControl::MouseWheel(int, TShiftState) {}
bool TControl::KeyDown(std::uint32_t, TShiftState) { return false; }
bool TControl::KeyUp(std::uint32_t, TShiftState) { return false; }
void TControl::KeyPress(char32_t) {}
// By default a focus change only repaints, so a focus cue can appear or disappear.
void TControl::FocusChanged(bool) { Invalidate(); }
bool TControl::Accelerate(char32_t) { return false; }

void TControl::Click() {
    if (OnClick) OnClick(*this);
}

bool TControl::MouseCaptured() const {
    TForm* f = Form();
    return f && f->captured_ == this;
}

char32_t AcceleratorOf(const std::string& caption) {
    // "&&" is a literal ampersand and is skipped, and the first single "&" decides: "Save &As"
    // gives 'A', "R&&D" gives 0, and a trailing "&" is never read.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        char next = caption[i + 1];
        if (next == '&') {
            ++i;
            continue;
        }
        // A non-ASCII byte after "&" gives no accelerator.
        if (static_cast<unsigned char>(next) < 0x80) return static_cast<char32_t>(std::toupper(next));
        return 0;
    }
    return 0;
}

}  // namespace vcl
