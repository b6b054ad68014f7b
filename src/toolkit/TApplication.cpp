/*
 * Runs the message loop over a Platform, with one hidden frameless window that receives the
 * application's timer messages and delayed form releases. Forms report their creation,
 * registration and destruction so that FindForm can map a window handle back to its form. Dispatch
 * uses that to drop input for hidden forms and to offer key presses to the form's DialogKey before
 * translation and dispatch. Hints run through a show timer and a hide timer on the hidden window,
 * and ControlGone clears hintControl_. Failures in dispatch or in timers end in HandleException,
 * which shows at most one error box at a time.
 */
#include "toolkit/TApplication.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>

#include "platform/CloseSignals.h"
#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TControl.h"
#include "toolkit/TForm.h"
#include "toolkit/THintWindow.h"
#include "toolkit/TTimer.h"

namespace vcl {

using namespace plat;

// Set by the constructor and cleared by the destructor.
TApplication* Application = nullptr;

namespace {
// Timer ids on the hidden window; timers from RegisterTimer start at 100, so WndProc can tell the
// two kinds apart.
enum : std::uintptr_t { kHintShowTimer = 1, kHintHideTimer = 2 };
enum : std::uint32_t { CM_RELEASE = WM_USER + 1 };
// Used instead of HintPause when a hint was already showing, so moving to the next control brings
// its hint quickly.
const int kHintShortPause = 50;
}  // namespace

TApplication::TApplication(Platform& platform) : TComponent(nullptr), platform_(platform) {
    Application = this;
    SetDesktop(&platform);
    WindowDesc d;
    d.frame = FrameKind::None;
    d.clientWidth = d.clientHeight = 1;
    // A hidden 1x1 frameless window; passing this makes WndProc receive its messages.
    hwnd_ = platform_.CreateWindow(d, this);
}

TApplication::~TApplication() {
    // The hint window goes before the forms.
    hint_.reset();
    // Forms and their components go first, while the desktop is still set.
    while (!forms_.empty()) delete forms_.back();
    // The hidden window goes last, once no form is left.
    platform_.DestroyWindow(hwnd_);
    Application = nullptr;
}

void TApplication::FormCreated(TForm* form) {
    // Only the first form reported becomes the main form; later calls leave it unchanged.
    if (!mainForm_) mainForm_ = form;
}

void TApplication::FormRegistered(TForm* form) { forms_.push_back(form); }

void TApplication::FormDestroyed(TForm* form) {
    std::erase(forms_, form);
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::ReleaseForm(TForm* form) {
    // Posted rather than deleted here: the form is freed when WndProc takes CM_RELEASE from the
    // queue, after the handler now running has returned.
    platform_.PostMessage(hwnd_, CM_RELEASE, reinterpret_cast<WPARAM>(form), 0);
}

std::vector<HWND> TApplication::WindowHandles() const {
    std::vector<HWND> handles;
    for (TForm* f : forms_)
        if (f->Handle()) handles.push_back(f->Handle());
    return handles;
}

TForm* TApplication::FindForm(HWND hwnd) const {
    for (TForm* f : forms_)
        if (f->Handle() == hwnd) return f;
    return nullptr;
}

void TApplication::ControlGone(TControl* control) {
    if (hintControl_ == control) {
        // Cleared so that the show timer cannot use a control that no longer exists.
        hintControl_ = nullptr;
        CancelHint();
    }
}

void TApplication::Run() {
    if (mainForm_) mainForm_->Show();
    while (!terminated_) {
        TMsg msg;
        // GetMessage failing (the quit message) ends the loop even if Terminate was never called.
        if (!platform_.GetMessage(msg)) break;
        Dispatch(msg, true);
    }
    // Marks the end, so that ProcessMessage does nothing afterwards.
    terminated_ = true;
}

bool TApplication::ProcessMessage() {
    if (terminated_) return false;
    TMsg msg;
    // Does not wait: answers false when the queue is empty.
    if (!platform_.PeekMessage(msg)) return false;
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return false;
    }
    Dispatch(msg, true);
    return true;
}

void TApplication::ProcessMessages() {
    while (ProcessMessage()) {
    }
}

void TApplication::Terminate() {
    // Repeated calls post only one quit message.
    if (terminated_) return;
    terminated_ = true;
    platform_.PostQuitMessage(0);
}

bool TApplication::IsDialogKey(TMsg& msg) {
    // Only key presses are offered to a form as dialog keys.
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    TForm* form = FindForm(msg.hwnd);
    if (!form) return false;
    // A key press hides any hint.
    CancelHint();
    TShiftState shift;
    shift.shift = platform_.IsKeyDown(VK_SHIFT);
    shift.ctrl = platform_.IsKeyDown(VK_CONTROL);
    // WM_SYSKEYDOWN is a key press with Alt held.
    shift.alt = msg.message == WM_SYSKEYDOWN;
    // True means the form used the key, and Dispatch then neither translates nor dispatches it.
    return form->DialogKey(static_cast<std::uint32_t>(msg.wParam), shift);
}

namespace {

// Presses, typing and moves; releases still go through, so that no key or capture stays held.
bool IsInput(std::uint32_t message) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_MOUSEWHEEL: return true;
        default: return false;
    }
}

}  // namespace

void TApplication::Dispatch(TMsg& msg, bool useFilter) {
    // Input for a window that is not shown (a press queued behind the one that hid it, or one
    // another program sent) reaches nobody, not even the application's filter.
    if (IsInput(msg.message))
        if (TForm* form = FindForm(msg.hwnd); form && !form->Showing()) return;
    try {
        // The system asked the program to end (SIGTERM, Ctrl+C): as a close of the main window.
        if (plat::CloseSignalled() && mainForm_) mainForm_->Close();
        bool handled = false;
        // The filter runs only when useFilter is set; setting handled stops the message there.
        if (useFilter && OnMessage) OnMessage(msg, handled);
        if (handled || IsDialogKey(msg)) return;
        platform_.TranslateMessage(msg);
        platform_.DispatchMessage(msg);
    } catch (...) {
        // The failure is shown and the loop goes on with the next message.
        HandleException();
    }
}

std::function<bool(TMsg&)> TApplication::NativeModalDispatch(bool& quit) {
    // quit is captured by reference, so the caller's variable must outlive the returned function.
    return [this, &quit](TMsg& msg) {
        if (msg.message == plat::WM_QUIT) {
            quit = true;
            // false tells the desktop's loop to stop.
            return false;
        }
        Dispatch(msg, false);
        return true;
    };
}

void TApplication::HandleException() {
    try {
        // Rethrows the exception being handled so it can be sorted by type; outside a catch block
        // there is none, and throw; calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        // Memory that ran out anywhere is the library's resource error, not the runtime's name.
        ShowException(EOutOfResources().Message());
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown error");
    }
}

void TApplication::ShowException(const std::string& message) {
    // One box at a time: a failure that repeats on every tick while the box is up would
    // otherwise stack boxes without end.
    if (errorBoxOpen_) return;
    // Set before the box and cleared after it returns, so a failure while the box is open is
    // dropped rather than shown.
    errorBoxOpen_ = true;
    try {
        MessageBox(ErrorBoxText(message), Title, TMsgIcon::Stop);
    } catch (const std::exception& e) {
        // The box itself could not be shown: the message loop must go on all the same.
        std::cerr << Title << ": " << ErrorBoxText(message) << " (" << e.what() << ")\n";
    }
    errorBoxOpen_ = false;
}

std::uintptr_t TApplication::RegisterTimer(TTimer* timer) {
    // Ids count up from 100 and are never reused.
    std::uintptr_t id = nextTimer_++;
    timers_[id] = timer;
    return id;
}

// Erasing an unknown id does nothing; later ticks for it find no timer in WndProc.
void TApplication::UnregisterTimer(std::uintptr_t id) { timers_.erase(id); }

void TApplication::HintMouseOver(TControl* control) {
    // Moving within the same control keeps the pending or showing hint.
    if (control == hintControl_) return;
    // Read before CancelHint hides the window.
    bool wasShowing = hint_ && hint_->Showing();
    CancelHint();
    // Undoes the flag CancelHint just set, so the new timer can show a hint.
    hintCancelled_ = false;
    hintControl_ = control;
    // A control without a hint is still remembered, so staying on it starts nothing again.
    if (!control || !control->ShowHint || control->Hint.empty()) return;
    platform_.SetTimer(hwnd_, kHintShowTimer, wasShowing ? kHintShortPause : HintPause);
}

void TApplication::CancelHint() {
    platform_.KillTimer(hwnd_, kHintShowTimer);
    platform_.KillTimer(hwnd_, kHintHideTimer);
    if (hint_) hint_->ReleaseHandle();
    // Stops a show timer that fires anyway from showing a hint until HintMouseOver starts a new
    // one.
    hintCancelled_ = true;
}

LRESULT TApplication::WndProc(HWND, std::uint32_t message, WPARAM wParam, LPARAM) {
    try {
        if (message == CM_RELEASE) {
            delete reinterpret_cast<TForm*>(wParam);
            return 0;
        }
        if (message != WM_TIMER) return 0;
        if (wParam == kHintShowTimer) {
            // Killed at once, so each show timer fires once.
            platform_.KillTimer(hwnd_, kHintShowTimer);
            // No hint for a control that went away, for a cancelled hint, or for a control whose
            // form is not showing.
            if (!hintControl_ || hintCancelled_ || !hintControl_->Form() || !hintControl_->Form()->Showing()) return 0;
            // The hint window is made on first use.
            if (!hint_) hint_ = std::make_unique<THintWindow>();
            TPoint p;
            if (!platform_.GetCursorPos(p)) return 0;
            // Shown 20 pixels below the pointer.
            hint_->ActivateHint(hintControl_->Hint, {p.x, p.y + 20});
            platform_.SetTimer(hwnd_, kHintHideTimer, static_cast<std::uint32_t>(HintHidePause));
            return 0;
        }
        if (wParam == kHintHideTimer) {
            platform_.KillTimer(hwnd_, kHintHideTimer);
            if (hint_) hint_->ReleaseHandle();
            return 0;
        }
        // Any other timer id goes to its registered TTimer; ids already unregistered are ignored.
        if (auto it = timers_.find(wParam); it != timers_.end()) it->second->Tick();
    } catch (...) {
        HandleException();
    }
    return 0;
}

}  // namespace vcl
