// The application object: the title, the forms it owns, the message loop with the
// application-wide message filter, hints, and the default error handling.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "toolkit/TComponent.h"

namespace vcl {

class TForm;
class TControl;
class TTimer;
class THintWindow;

using TMessageEvent = std::function<void(plat::TMsg& msg, bool& handled)>;

class TApplication : public TComponent, private plat::WindowProc {
public:
    explicit TApplication(plat::Platform& platform);
    ~TApplication() override;

    std::string Title;
    TMessageEvent OnMessage;
    TForm* MainForm() const { return mainForm_; }
    plat::HWND Handle() const { return hwnd_; }  // the hidden window: clipboard owner, timers

    // Makes a form owned by the application; the first one made becomes the main form.
    template <class T>
    void CreateForm(T*& ref) {
        ref = new T(this);
        FormCreated(ref);
    }
    void FormCreated(TForm* form);

    void Run();              // shows the main form and loops until the program ends
    void ProcessMessages();  // handles every message that is ready, without waiting
    bool ProcessMessage();   // one message, if one is ready
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Shows the default error box for a failure that left a handler.
    void ShowException(const std::string& message);
    void HandleException();  // call from a catch block
    bool ErrorBoxOpen() const { return errorBoxOpen_; }

    // One message taken from the queue, as the main loop and modal loops handle it: the filter
    // (main loop only), keyboard handling, translation, dispatch; failures go to ShowException.
    void Dispatch(plat::TMsg& msg, bool useFilter);
    // The same for a desktop's own modal dialog, which runs its loop itself: no filter; sets
    // quit and answers false once the program is to end.
    std::function<bool(plat::TMsg&)> NativeModalDispatch(bool& quit);

    // Timers all arrive through the hidden window.
    std::uintptr_t RegisterTimer(TTimer* timer);
    void UnregisterTimer(std::uintptr_t id);

    // Hints: the control under the pointer, as the form reports it.
    void HintMouseOver(TControl* control);
    void CancelHint();
    const plat::PixelBuffer* Icon = nullptr;  // of every window without one of its own
    int HintPause = 500;
    int HintHidePause = 2500;

    // Forms report themselves so that messages can find them.
    void FormRegistered(TForm* form);
    void FormDestroyed(TForm* form);
    void ReleaseForm(TForm* form);  // frees it once the current message is done
    std::vector<plat::HWND> WindowHandles() const;
    TForm* FindForm(plat::HWND hwnd) const;
    void ControlGone(TControl* control);

private:
    plat::LRESULT WndProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    bool IsDialogKey(plat::TMsg& msg);

    plat::Platform& platform_;
    plat::HWND hwnd_ = 0;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool errorBoxOpen_ = false;
    std::map<std::uintptr_t, TTimer*> timers_;
    std::uintptr_t nextTimer_ = 100;
    std::vector<TForm*> forms_;
    std::unique_ptr<THintWindow> hint_;
    TControl* hintControl_ = nullptr;
    bool hintCancelled_ = false;
};

extern TApplication* Application;

}  // namespace vcl
