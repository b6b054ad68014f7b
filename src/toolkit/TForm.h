// A top-level window: owns a platform window and a back bitmap of its client area into which
// it paints its controls, routes the mouse and keyboard to them, and keeps their focus.
#pragma once

#include <functional>

#include "platform/Platform.h"
#include "toolkit/TControl.h"

namespace vcl {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
struct TBorderIcons {
    bool biSystemMenu = true, biMinimize = true, biMaximize = true;
};
enum class TWindowState { wsNormal, wsMaximized };
enum class TPosition { poDesigned, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree };
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

using TCloseEvent = std::function<void(TObject& sender, TCloseAction& action)>;

class TForm : public TControl, private plat::WindowProc {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Settings taken when the window is made (CreateHandle).
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TBorderIcons BorderIcons;
    TPosition Position = TPosition::poDesigned;
    int DesignTextHeight = 13;  // the text height the layout was made for, at 96 dpi
    // What the design text height comes to on this desktop: the form is scaled by the ratio.
    int ScaledTextHeight() const;
    bool DoubleBuffered = false;  // painting is always composed off-screen; kept for the layout's sake
    const plat::PixelBuffer* Icon = nullptr;
    // Forms shown by ShowModal alone: a dialog of the form that was active when it was made
    // (else of the main form), above it and without a task-bar entry of its own.
    bool ModalDialog = false;

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;
    TNotifyEvent OnShow;

    // Client size; outer position and size (frame included) once the window exists.
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientSize(int w, int h);
    int OuterLeft();
    int OuterTop();
    int OuterWidth();
    int OuterHeight();
    void SetOuterPos(int left, int top);

    plat::HWND Handle() const { return hwnd_; }
    void SetCaption(const std::string& c) override;

    TWindowState WindowState = TWindowState::wsNormal;
    void Show();
    void Hide();
    void Close();  // asks OnClose; the main form's close ends the program
    bool Showing() const;
    TModalResult ShowModal();
    TModalResult ModalResult = TModalResult::mrNone;
    void Release();  // frees the form once the current message is done; later calls do nothing

    TControl* ActiveControl() const { return active_; }
    void SetActiveControl(TControl* c);
    void SelectNext(bool forward);
    bool Active() const { return active_window_; }
    bool ShowFocusCues() const { return focusCues_; }

    void ScaleBy(int m, int d) override;
    void Paint(TCanvas& canvas) override;
    // Handles the dialog keys (Tab, arrows, Space, Enter, Esc, accelerators) for a key-down
    // aimed at this form: true when used.
    virtual bool DialogKey(std::uint32_t key, TShiftState shift);
    // The window procedure; derived forms may look at messages first.
    virtual plat::LRESULT HandleMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);

    void InvalidateFormRect(const TRect& r);  // in client coordinates
    // Inverts r (client coordinates) on the screen at once where control alone shows its own
    // pixels and nothing waits for a paint; false when it cannot.
    bool InvertFormRect(const TRect& r, const TControl& control);

protected:
    // Scales to the desktop's text height, makes the window and runs OnCreate: derived forms
    // call it at the end of their constructor, once their layout is built.
    void FinishCreate();

private:
    plat::LRESULT WndProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void CreateHandle();
    void SyncClientSize();
    void AddDirty(TRect r);
    void PaintArea(const TRect& area);
    // The one visible control that covers r alone with pixels of its own, or nullptr.
    TControl* ControlShowingAlone(const TRect& r) const;
    void PaintTree(TCanvas& canvas, TControl& c, const TRect& clip, TPoint base);
    TControl* ControlAt(TControl& parent, int x, int y);
    void MouseMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
    void SetHover(TControl* c);
    void ControlGone(TControl* c);
    TShiftState Shift(plat::WPARAM mk = 0) const;
    std::vector<TControl*> TabList();
    friend class TControl;

    plat::HWND hwnd_ = 0;
    int textHeight_ = 0;        // the text height the layout is scaled to now
    plat::PixelBuffer band_;    // rows being composed before they are presented
    std::vector<TRect> dirty_;  // what this form invalidated since its last paint
    TControl* active_ = nullptr;
    TControl* hover_ = nullptr;
    TControl* captured_ = nullptr;
    bool active_window_ = false;
    bool focusCues_ = false;
    bool inModal_ = false;
    bool destroying_ = false;
    bool released_ = false;
};

}  // namespace vcl
