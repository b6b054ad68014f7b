/*
 * The form is the root of the control tree and owns the platform window. FinishCreate scales the
 * form to the system text height and CreateHandle builds the window from the form's settings.
 * Invalidations collect in dirty_ through AddDirty; WM_PAINT turns them into PaintArea calls,
 * which either present one control's own pixels or compose the tree band by band with PaintTree.
 * Mouse input goes through ControlAt with capture and hover tracking, and keys go to active_. The
 * active_, hover_ and captured_ pointers are shared by all of this and are cleared by ControlGone
 * and by the destructor.
 */
#include "toolkit/TForm.h"

#include <algorithm>
#include <cmath>

#include "toolkit/Desktop.h"
#include "toolkit/TApplication.h"
#include "toolkit/TButton.h"

namespace vcl {

using namespace plat;

// A form has no parent, and it stays hidden until Show.
TForm::TForm(TComponent* owner) : TControl(owner, nullptr) {
    SetVisibleQuiet(false);
    if (Application) Application->FormRegistered(this);
}

TForm::~TForm() {
    if (Application) Application->FormDestroyed(this);
    // Controls are freed by the TComponent part after this; they must not reach the window.
    active_ = hover_ = captured_ = nullptr;
    destroying_ = true;
    if (hwnd_) Desktop().DestroyWindow(hwnd_);
    hwnd_ = 0;
}

namespace {

// The desktop reports the text height of the system's font, 13 at 96 dpi; a form made for
// another font's height grows in the same proportion.
int ForSystemText(int design, int system) {
    // Without a reported height the design value is kept. Otherwise it is proportional: design 15
    // at a system height of 20 gives lround(23.08) = 23.
    if (system <= 0) return design;
    return static_cast<int>(std::lround(static_cast<double>(design) * system / 13));
}

}  // namespace

int TForm::ScaledTextHeight() const { return ForSystemText(DesignTextHeight, Desktop().TextHeight()); }

void TForm::FinishCreate() {
    const int th = ScaledTextHeight();
    // Scaling happens before the window is created, so the window description already carries the
    // scaled size. textHeight_ is the base for later WM_DPICHANGED rescaling.
    if (th != DesignTextHeight) ScaleBy(th, DesignTextHeight);
    textHeight_ = th;
    CreateHandle();
    if (OnCreate) OnCreate(*this);
}

void TForm::CreateHandle() {
    if (hwnd_) return;
    WindowDesc d;
    d.title = Caption();
    switch (BorderStyle) {
        case TFormBorderStyle::bsNone: d.frame = FrameKind::None; break;
        case TFormBorderStyle::bsSizeable: d.frame = FrameKind::Sizeable; break;
        // bsDialog and any other style not listed get a single frame.
        default: d.frame = FrameKind::Single; break;
    }
    d.sysMenu = BorderIcons.biSystemMenu;
    d.minimizeBox = BorderIcons.biMinimize && BorderStyle != TFormBorderStyle::bsDialog;
    d.maximizeBox = BorderIcons.biMaximize && BorderStyle == TFormBorderStyle::bsSizeable;
    d.left = Left();
    d.top = Top();
    d.clientWidth = Width();
    d.clientHeight = Height();
    // The minimum client size is the size at creation, so the user cannot shrink the window below
    // its layout.
    d.minClientWidth = Width();
    d.minClientHeight = Height();
    d.icon = Icon ? Icon : Application ? Application->Icon : nullptr;  // the program's, as a rule
    if (ModalDialog && Application) {
        TForm* owner = Application->FindForm(Desktop().GetFocus());
        // The overlay is no window to stand on: the box belongs to the main window then.
        if (!owner || owner == this || owner->BorderStyle == TFormBorderStyle::bsNone) owner = Application->MainForm();
        d.owner = owner && owner != this ? owner->Handle() : 0;
        d.modal = true;
    } else if (Application && Application->MainForm() && Application->MainForm() != this &&
               BorderStyle != TFormBorderStyle::bsNone) {
        // Another framed window belongs to the application's hidden window: the task bar shows
        // the program once, by its main window, and the window keeps its own place in the stack.
        d.owner = Application->Handle();
    }
    hwnd_ = Desktop().CreateWindow(d, this);
    if (Position == TPosition::poScreenCenter) {
        TSize s = Desktop().PrimaryDisplaySize();
        // Centering uses the outer size, so it runs after the window, and its frame, exists.
        SetOuterPos((s.cx - OuterWidth()) / 2, (s.cy - OuterHeight()) / 2);
    }
}

void TForm::SetCaption(const std::string& c) {
    SetCaptionQuiet(c);
    if (hwnd_) Desktop().SetWindowText(hwnd_, c);
}

void TForm::SetClientSize(int w, int h) {
    // Without a window, the client size is simply the control's bounds.
    if (!hwnd_) {
        SetBounds(Left(), Top(), w, h);
        return;
    }
    TRect outer = Desktop().GetWindowRect(hwnd_);
    TRect client = Desktop().GetClientRect(hwnd_);
    // Adds the frame's thickness: with an outer 446x329 and a client 430x290, a request for
    // 500x300 sets the outer size to 516x339.
    Desktop().SetWindowPos(hwnd_, 0, 0, 0, w + outer.Width() - client.Width(), h + outer.Height() - client.Height(),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SyncClientSize();
}

// Before the window exists, these fall back to the control's own Left, Top, Width and Height.
int TForm::OuterLeft() { return hwnd_ ? Desktop().GetWindowRect(hwnd_).left : Left(); }
int TForm::OuterTop() { return hwnd_ ? Desktop().GetWindowRect(hwnd_).top : Top(); }
int TForm::OuterWidth() { return hwnd_ ? Desktop().GetWindowRect(hwnd_).Width() : Width(); }
int TForm::OuterHeight() { return hwnd_ ? Desktop().GetWindowRect(hwnd_).Height() : Height(); }

void TForm::SetOuterPos(int left, int top) {
    // For a form, Left and Top hold the outer window position while Width and Height hold the
    // client size.
    SetBoundsQuiet(left, top, Width(), Height());
    if (hwnd_) Desktop().SetWindowPos(hwnd_, 0, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SyncClientSize() {
    TRect client = Desktop().GetClientRect(hwnd_);
    // Returns when nothing changed; otherwise AlignClient children are resized and the whole
    // client area is repainted.
    if (client.Width() == Width() && client.Height() == Height()) return;
    SetBoundsQuiet(Left(), Top(), client.Width(), client.Height());
    for (TControl* c : Controls())
        if (c->AlignClient) c->SetBounds(0, 0, Width(), Height());
    InvalidateFormRect({0, 0, Width(), Height()});
}

void TForm::Show() {
    CreateHandle();
    SetVisibleQuiet(true);
    Desktop().ShowWindow(hwnd_, WindowState == TWindowState::wsMaximized ? ShowCmd::ShowMaximized : ShowCmd::Show);
    SyncClientSize();
    // The first focusable control in tab order takes the focus when none is set or the set one can
    // no longer take it.
    if (!active_ || !active_->CanFocus()) {
        auto list = TabList();
        active_ = list.empty() ? nullptr : list.front();
    }
    InvalidateFormRect({0, 0, Width(), Height()});
    if (OnShow) OnShow(*this);
}

void TForm::Hide() {
    SetVisibleQuiet(false);
    if (hwnd_) Desktop().ShowWindow(hwnd_, ShowCmd::Hide);
    if (Application) Application->CancelHint();
}

bool TForm::Showing() const { return hwnd_ && Desktop().IsWindowVisible(hwnd_); }

void TForm::Close() {
    if (released_) return;
    // Inside ShowModal, closing only ends the modal loop with mrCancel; OnClose is not called.
    if (inModal_) {
        ModalResult = TModalResult::mrCancel;
        return;
    }
    bool isMain = Application && Application->MainForm() == this;
    // The main form defaults to being freed, which ends the application; other forms default to
    // being hidden. OnClose may change the action, and caNone keeps the form open.
    TCloseAction action = isMain ? TCloseAction::caFree : TCloseAction::caHide;
    if (OnClose) OnClose(*this, action);
    if (action == TCloseAction::caNone) return;
    if (isMain) {
        Application->Terminate();
        return;
    }
    Hide();
    if (action == TCloseAction::caFree) Release();
}

void TForm::Release() {
    // Messages queued before the first release (a held accelerator's repeats) may close the
    // form again; it must be freed only once.
    if (released_) return;
    released_ = true;
    if (Application) Application->ReleaseForm(this);
}

TModalResult TForm::ShowModal() {
    std::vector<HWND> disabled;
    if (Application) {
        // Only windows that were enabled are disabled and remembered, so windows that were already
        // disabled stay disabled afterwards.
        for (HWND h : Application->WindowHandles())
            if (h != hwnd_ && Desktop().IsWindowEnabled(h)) {
                Desktop().EnableWindow(h, false);
                disabled.push_back(h);
            }
    }
    ModalResult = TModalResult::mrNone;
    inModal_ = true;
    Show();
    Desktop().SetFocus(hwnd_);
    while (ModalResult == TModalResult::mrNone) {
        TMsg msg;
        // On a quit message the quit is posted again for the outer loop, and the box ends as
        // cancelled.
        if (!Desktop().GetMessage(msg)) {
            Desktop().PostQuitMessage(0);  // let the outer loop see it too
            ModalResult = TModalResult::mrCancel;
            break;
        }
        Application->Dispatch(msg, false);
    }
    inModal_ = false;
    for (HWND h : disabled) Desktop().EnableWindow(h, true);
    Hide();
    return ModalResult;
}

void TForm::SetActiveControl(TControl* c) {
    if (c == active_) return;
    TControl* old = active_;
    active_ = c;
    // The old control hears that it lost the focus before the new one hears that it gained it.
    if (old) old->FocusChanged(false);
    if (c) c->FocusChanged(true);
}

std::vector<TControl*> TForm::TabList() {
    std::vector<TControl*> list;
    // Pushed in reverse so the first child is popped first, giving depth-first order in child
    // order. A hidden or disabled control also skips its whole subtree.
    std::vector<TControl*> stack(Controls().rbegin(), Controls().rend());
    while (!stack.empty()) {
        TControl* c = stack.back();
        stack.pop_back();
        if (!c->Visible() || !c->Enabled()) continue;
        if (c->CanFocus()) list.push_back(c);
        stack.insert(stack.end(), c->Controls().rbegin(), c->Controls().rend());
    }
    return list;
}

void TForm::SelectNext(bool forward) {
    auto list = TabList();
    if (list.empty()) return;
    auto it = std::find(list.begin(), list.end(), active_);
    std::ptrdiff_t n = static_cast<std::ptrdiff_t>(list.size());
    std::ptrdiff_t i = it == list.end() ? (forward ? -1 : 0) : it - list.begin();
    // Wraps around: with three controls, backward from index 0 gives ((−1 % 3) + 3) % 3 = 2. With
    // no active control in the list, forward starts at 0 and backward at the last control.
    i = ((i + (forward ? 1 : -1)) % n + n) % n;
    SetActiveControl(list[static_cast<std::size_t>(i)]);
}

void TForm::ScaleBy(int m, int d) {
    int left = Left(), top = Top();
    TControl::ScaleBy(m, d);
    // The form's own position is not scaled; only its size and its children are.
    SetBoundsQuiet(left, top, Width(), Height());
}

void TForm::Paint(TCanvas& canvas) {
    canvas.Brush.Color = Color();
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect({0, 0, Width(), Height()});
}

void TForm::InvalidateFormRect(const TRect& r) {
    TRect area = r.Intersect({0, 0, Width(), Height()});
    if (!hwnd_ || destroying_ || area.IsEmpty()) return;
    // The rectangle is recorded before the platform is told, so WM_PAINT knows which parts the
    // form itself changed.
    AddDirty(area);
    Desktop().InvalidateRect(hwnd_, &area);
}

bool TForm::InvertFormRect(const TRect& r, const TControl& control) {
    // Inverts only a rectangle that lies wholly in the client area and overlaps no pending dirty
    // rectangle, because a repaint there would draw over the inverted pixels.
    if (!hwnd_ || destroying_ || r.IsEmpty() || r.Intersect({0, 0, Width(), Height()}) != r) return false;
    for (const TRect& d : dirty_)
        if (!d.Intersect(r).IsEmpty()) return false;
    return ControlShowingAlone(r) == &control && Desktop().InvertPresented(hwnd_, r);
}

TControl* TForm::ControlShowingAlone(const TRect& r) const {
    TControl* sole = nullptr;
    int touching = 0;
    // Only the form's direct children are checked. The rectangle qualifies only when exactly one
    // visible child touches it, that child covers it completely, and the child has ShownPixels.
    for (TControl* c : Controls())
        if (c->Visible() && !c->FormRect().Intersect(r).IsEmpty()) sole = c, ++touching;
    if (touching != 1 || sole->FormRect().Intersect(r) != r || !sole->ShownPixels()) return nullptr;
    return sole;
}

static std::int64_t Area(const TRect& r) { return std::int64_t(r.Width()) * r.Height(); }

void TForm::AddDirty(TRect r) {
    // Rectangles merge only where the union wastes little, so two crossing lines across a
    // large picture stay two thin rectangles instead of the whole picture.
    const std::int64_t kSlack = 1024;
    // Repeats the scan after each merge, because the grown rectangle may now join one it passed
    // before. Two 10x10 squares side by side merge (200 ≤ 100 + 100 + 1024); a 100x2 and a 2x100
    // line that cross do not (10000 > 1424).
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = dirty_.begin(); it != dirty_.end(); ++it) {
            TRect u = r.Union(*it);
            if (Area(u) <= Area(r) + Area(*it) + kSlack) {
                r = u;
                dirty_.erase(it);
                merged = true;
                break;
            }
        }
    }
    dirty_.push_back(r);
    // More than 32 rectangles collapse into their bounding rectangle, which limits the cost of
    // both merging and painting.
    if (dirty_.size() > 32) {
        TRect all;
        for (const TRect& d : dirty_) all = all.Union(d);
        dirty_ = {all};
    }
}

static std::vector<TControl*> PaintOrder(const TControl& parent) {
    // Graphic controls first, in their stacking order, then windowed controls above them.
    std::vector<TControl*> order;
    for (TControl* c : parent.Controls())
        if (!c->IsWindowed()) order.push_back(c);
    for (TControl* c : parent.Controls())
        if (c->IsWindowed()) order.push_back(c);
    return order;
}

// clip is in form coordinates and base shifts them into the band buffer. Pen and brush are reset
// and the font is taken from the control, so each Paint starts from the same state. Children paint
// after their parent, clipped to the parent's visible part r.
void TForm::PaintTree(TCanvas& canvas, TControl& parent, const TRect& clip, TPoint base) {
    for (TControl* c : PaintOrder(parent)) {
        if (!c->Visible()) continue;
        TRect fr = c->FormRect();
        TRect r = fr.Intersect(clip);
        if (r.IsEmpty()) continue;
        canvas.SetOrigin(fr.left + base.x, fr.top + base.y);
        canvas.SetClip(r.Offset(base.x, base.y));
        canvas.Pen = TPen{};
        canvas.Brush = TBrush{};
        canvas.Font = c->Font;
        c->Paint(canvas);
        PaintTree(canvas, *c, r, base);
    }
}

void TForm::PaintArea(const TRect& area) {
    TRect r = area.Intersect({0, 0, Width(), Height()});
    if (r.IsEmpty()) return;
    // An area that one control covers alone with pixels of its own (the overlay's frozen
    // screen) is presented from them: composing would copy them once more on every mark.
    if (TControl* sole = ControlShowingAlone(r)) {
        const TRect f = sole->FormRect();
        Desktop().Present(hwnd_, *sole->ShownPixels(), r.Offset(-f.left, -f.top), {r.left, r.top});
        return;
    }
    // Composed off-screen a band of rows at a time and presented band by band, so a
    // full-screen window needs no second full-screen copy of its pixels.
    const int kBandPixels = 1 << 16;
    // Each band holds about 65536 pixels: 34 rows for a width of 1920, and never fewer than one
    // row.
    const int rows = std::max(1, kBandPixels / r.Width());
    for (int top = r.top; top < r.bottom; top += rows) {
        TRect b{r.left, top, r.right, std::min(r.bottom, top + rows)};
        // The buffer is reallocated only when the band's size changes, which usually happens only
        // for the last, shorter band.
        if (band_.width != b.Width() || band_.height != b.Height()) band_ = PixelBuffer(b.Width(), b.Height(), 0);
        TPoint base{-b.left, -b.top};
        TCanvas canvas(&band_);
        canvas.SetOrigin(base.x, base.y);
        canvas.SetClip({0, 0, b.Width(), b.Height()});
        canvas.Font = Font;
        Paint(canvas);
        PaintTree(canvas, *this, b, base);
        Desktop().Present(hwnd_, band_, {b.left, b.top});
    }
}

TControl* TForm::ControlAt(TControl& parent, int x, int y) {
    auto order = PaintOrder(parent);
    // Walks the reverse of paint order, so the topmost control is found first. The recursion
    // passes coordinates relative to the child, and the parent itself is returned when no child
    // contains the point.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || !c->BoundsRect().Contains({x, y})) continue;
        if (TControl* inner = ControlAt(*c, x - c->Left(), y - c->Top()); inner != c) return inner;
        return c;
    }
    return &parent;
}

TShiftState TForm::Shift(WPARAM mk) const {
    TShiftState s;
    // Modifier keys are read from the desktop, and mouse buttons from the message's flags.
    s.shift = Desktop().IsKeyDown(VK_SHIFT);
    s.ctrl = Desktop().IsKeyDown(VK_CONTROL);
    s.alt = Desktop().IsKeyDown(VK_MENU);
    s.left = mk & MK_LBUTTON;
    s.right = mk & MK_RBUTTON;
    s.middle = mk & MK_MBUTTON;
    return s;
}

void TForm::SetHover(TControl* c) {
    if (c == hover_) return;
    TControl* old = hover_;
    hover_ = c;
    // The old control gets MouseLeave before the new one gets MouseEnter, and mouseInside_ is kept
    // in step with both.
    if (old) {
        old->mouseInside_ = false;
        old->MouseLeave();
    }
    if (c) {
        c->mouseInside_ = true;
        c->MouseEnter();
    }
    if (Application) Application->HintMouseOver(c);
}

void TForm::ControlGone(TControl* c) {
    if (active_ == c) active_ = nullptr;
    if (hover_ == c) hover_ = nullptr;
    if (captured_ == c) captured_ = nullptr;
    if (Application) Application->ControlGone(c);
}

void TForm::MouseMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    int x = MouseX(lParam), y = MouseY(lParam);
    TControl* under = ControlAt(*this, x, y);
    // A captured control receives every event even outside its bounds, with coordinates relative
    // to its own top-left, while hover still follows the control under the pointer.
    TControl* target = captured_ ? captured_ : under;
    TShiftState shift = Shift(wParam);
    TRect fr = target == this ? TRect{0, 0, Width(), Height()} : target->FormRect();
    int cx = x - fr.left, cy = y - fr.top;

    TMouseButton button = TMouseButton::mbLeft;
    switch (message) {
        case WM_MOUSEMOVE:
            SetHover(under == this ? nullptr : under);
            target->MouseMove(shift, cx, cy);
            return;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: button = TMouseButton::mbRight; break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: button = TMouseButton::mbMiddle; break;
        default: break;
    }
    bool down = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
                message == WM_MBUTTONDOWN;
    if (down) {
        if (Application) Application->CancelHint();
        // A press on a disabled control is ignored after the hint is cancelled: there is no
        // capture, focus change or MouseDown.
        if (!target->Enabled()) return;
        if (!captured_) {
            captured_ = target;
            Desktop().SetCapture(hwnd_);
        }
        if (target->CanFocus()) SetActiveControl(target);
        target->MouseDown(button, shift, cx, cy);
        return;
    }
    // Capture ends only when no mouse button remains down, so releasing one of two held buttons
    // keeps it.
    if (captured_ && !(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
        captured_ = nullptr;
        Desktop().ReleaseCapture();
    }
    if (target->Enabled()) target->MouseUp(button, shift, cx, cy);
}

static TButton* FindButton(TControl& parent, bool isDefault) {
    for (TControl* c : parent.Controls()) {
        if (!c->Visible() || !c->Enabled()) continue;
        // Depth-first search returning the first match; hidden or disabled controls and their
        // children are skipped.
        if (auto* b = dynamic_cast<TButton*>(c); b && (isDefault ? b->Default : b->Cancel)) return b;
        if (TButton* inner = FindButton(*c, isDefault)) return inner;
    }
    return nullptr;
}

bool TForm::DialogKey(std::uint32_t key, TShiftState shift) {
    if (active_ && active_->WantsKey(key)) return false;
    // Esc is the cancel button's whatever has the focus; Enter is the default button's unless
    // a button has the focus and presses itself.
    if (!shift.alt && (key == VK_ESCAPE || (key == VK_RETURN && !dynamic_cast<TButton*>(active_)))) {
        if (TButton* b = FindButton(*this, key == VK_RETURN)) {
            b->Click();
            return true;
        }
        return false;
    }
    if (key == VK_TAB && !shift.ctrl && !shift.alt) {
        focusCues_ = true;
        SelectNext(!shift.shift);
        if (active_) active_->Invalidate();
        return true;
    }
    // Arrow keys turn focus cues on once but fall through, so the key is not treated as used here.
    if (key >= VK_LEFT && key <= VK_DOWN && !focusCues_) {
        focusCues_ = true;
        if (active_) active_->Invalidate();
    }
    // Alt and a letter press the control it names; while the focus is on a button, which takes
    // no typing, the letter alone does, as in a dialog (Y and N in a question box).
    const bool plainLetterFree = !shift.ctrl && (!active_ || dynamic_cast<TButtonControl*>(active_));
    if ((shift.alt || plainLetterFree) && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
        // The last child is popped first, so later siblings are tried before earlier ones. key is
        // only compared against A–Z and 0–9, ranges that never include the 0 AcceleratorOf gives
        // for a caption without an accelerator.
        std::vector<TControl*> stack(Controls().begin(), Controls().end());
        while (!stack.empty()) {
            TControl* c = stack.back();
            stack.pop_back();
            if (!c->Visible() || !c->Enabled()) continue;
            if (AcceleratorOf(c->Caption()) == key && c->Accelerate(key)) return true;
            stack.insert(stack.end(), c->Controls().begin(), c->Controls().end());
        }
    }
    return false;
}

LRESULT TForm::WndProc(HWND, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    try {
        return HandleMessage(message, wParam, lParam);
    } catch (...) {
        if (Application) Application->HandleException();
        return 0;
    }
}

LRESULT TForm::HandleMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            TRect area = Desktop().BeginPaint(hwnd_);
            std::vector<TRect> rects;
            // Swapped out so that invalidations made while painting collect in a fresh list for
            // the next paint.
            rects.swap(dirty_);
            // The desktop may want more than the form's own changes (a window shown anew on
            // a surface of its own): then the whole area is painted.
            TRect own;
            for (const TRect& r : rects) own = own.Union(r);
            // When the form's own changes do not cover the area the platform asks for, the whole
            // area is painted as one rectangle.
            if (rects.empty() || own.Intersect(area) != area) rects = {area};
            for (const TRect& r : rects) PaintArea(r);
            Desktop().EndPaint(hwnd_);
            return 0;
        }
        case WM_CLOSE: Close(); return 0;
        case WM_DPICHANGED: {
            // Scaled again as at start-up, from the new monitor's text height; the desktop's
            // place for the window is taken, its size is the layout's.
            const int now = textHeight_ > 0 ? textHeight_ : DesignTextHeight;
            const int th = ForSystemText(DesignTextHeight, static_cast<int>(wParam));
            // From the last applied height to the new one: a form at 13 moving to a monitor
            // reporting 20 is scaled by 20/13, and moving back scales it by 13/20.
            if (th != now) ScaleBy(th, now);
            textHeight_ = th;
            const auto* suggested = reinterpret_cast<const TRect*>(lParam);
            if (suggested) SetOuterPos(suggested->left, suggested->top);
            SetClientSize(Width(), Height());
            InvalidateFormRect({0, 0, Width(), Height()});
            return 0;
        }
        case WM_SIZE:
            if (hwnd_) SyncClientSize();
            return 0;
        case WM_ACTIVATE:
            active_window_ = wParam != 0;
            // The focused control is repainted whenever activation or focus changes, so its
            // drawing follows the window's state.
            if (active_) active_->Invalidate();
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (active_) active_->Invalidate();
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            TShiftState shift = Shift();
            if (active_ && active_->Enabled() && active_->KeyDown(static_cast<std::uint32_t>(wParam), shift)) return 0;
            // Alt+F4 closes the form only when the focused control did not use the key.
            if (message == WM_SYSKEYDOWN && wParam == VK_F4) Close();
            return 0;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (active_ && active_->Enabled()) active_->KeyUp(static_cast<std::uint32_t>(wParam), Shift());
            return 0;
        case WM_CHAR:
            if (active_ && active_->Enabled()) active_->KeyPress(static_cast<char32_t>(wParam));
            return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: MouseMessage(message, wParam, lParam); return 0;
        case WM_MOUSELEAVE:
            // While a control holds the capture, it keeps its hover state.
            if (!captured_) SetHover(nullptr);
            return 0;
        case WM_MOUSEWHEEL: {
            // The high word of wParam is signed: 0xFF88 gives −120.
            int delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
            TControl* target = active_ ? active_ : hover_;
            if (target && target->Enabled()) target->MouseWheel(delta, Shift());
            return 0;
        }
        default: return 0;
    }
}

}  // namespace vcl
