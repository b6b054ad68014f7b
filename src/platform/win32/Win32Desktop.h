// The Win32 desktop: our windows are real windows of one class. The system's queue is drained
// into the message core, which keeps the program's own queue, paint and timers as on every
// other desktop; the window procedure turns the system's messages into calls on the core.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/CoreDesktop.h"
#include "platform/win32/DibSection.h"
#include "platform/win32/GdiFonts.h"
#include "platform/win32/WinApi.h"

namespace plat {

class Win32Desktop final : public CoreDesktop {
public:
    Win32Desktop();
    std::string Description() override { return "win32: the whole screen and the pointer everywhere"; }
    ~Win32Desktop() override;
    bool Registered() const { return windowClass_ != 0; }

    HWND CreateWindow(const WindowDesc& desc, WindowProc* proc) override;
    void DestroyWindow(HWND hwnd) override;
    void ShowWindow(HWND hwnd, ShowCmd cmd) override;
    bool IsWindowVisible(HWND hwnd) override;
    void SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                      std::uint32_t flags) override;
    TRect GetWindowRect(HWND hwnd) override;
    TRect GetClientRect(HWND hwnd) override;
    TPoint ClientToScreen(HWND hwnd, TPoint p) override;
    void SetWindowText(HWND hwnd, const std::string& utf8) override;
    void EnableWindow(HWND hwnd, bool enable) override;
    bool IsWindowEnabled(HWND hwnd) override;
    void SetFocus(HWND hwnd) override;
    HWND GetFocus() override;
    void SetCapture(HWND hwnd) override;
    void ReleaseCapture() override;

    void Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) override;
    using Platform::Present;

    LRESULT DispatchMessage(const TMsg& msg) override;

    bool GetCursorPos(TPoint& p) override;
    TSize PrimaryDisplaySize() override;
    TRect WorkArea() override;
    int ScreenBitsPerPixel() override;
    std::vector<std::uint32_t> ScreenPalette() override;
    std::unique_ptr<ScreenDC> GetDC() override;
    bool CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) override;

    bool OpenClipboard(HWND owner) override;
    void EmptyClipboard() override;
    void SetClipboardText(const std::string& text) override;
    bool SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) override;
    void CloseClipboard() override;
    void RequestClipboardText(std::function<void(const std::string&)> done) override;

    FontEngine& Fonts() override;
    std::int32_t TextHeight() override;
    std::string MessagesLocale() override;

    NativeDialogResult ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) override;
    NativeDialogResult ShowNativeMessageBox(const MessageBoxRequest& request) override;

private:
    void Drain() override;
    void WaitUntil(std::optional<std::uint64_t> due) override;
    std::optional<TSize> ClientSize(HWND hwnd) override;

    struct Win {
        DibSection kept;  // what was presented last, to put exposed parts back
        TSize client;
        bool trackingLeave = false;
        wchar_t highSurrogate = 0;  // of a character that came as two WM_CHARs
        TSize minTrack;             // outer minimum of a sizeable window
    };
    class ModalPump;

    static LRESULT CALLBACK Procedure(::HWND hwnd, UINT message, ::WPARAM wParam, ::LPARAM lParam);
    LRESULT Handle(::HWND hwnd, Win& w, UINT message, ::WPARAM wParam, ::LPARAM lParam);
    void PostInput(::HWND hwnd, UINT message, ::WPARAM wParam, ::LPARAM lParam, std::string text = {});
    void PostKeyDown(const MSG& m);
    void DrainSystemQueue();
    void Restore(::HWND hwnd, Win& w);
    void RenderClipboardPicture(::HWND owner, bool reopen);
    void AnswerClipboardRequests();
    Win* Find(HWND hwnd);
    HWND Ours(HWND hwnd) { return Find(hwnd) ? hwnd : 0; }

    ATOM windowClass_ = 0;
    std::map<HWND, std::unique_ptr<Win>> windows_;
    std::unique_ptr<Win> creating_;  // the window whose CreateWindowExW is running
    WindowProc* creatingProc_ = nullptr;
    bool firstShow_ = true;
    bool showSent_ = false;  // whether the system sent WM_SHOWWINDOW in the last ShowWindow
    DibSection band_;        // screen reads
    std::unique_ptr<GdiFonts> fonts_;
    // The clipboard: the window that opened it, and the picture it offers, made into the
    // system's bitmap only when a program asks for it or the owner goes.
    HWND clipboardOwner_ = 0;
    std::shared_ptr<const PixelBuffer> clipboardPicture_;
    // Clipboard texts read on request, handed over from the next GetMessage or PeekMessage.
    std::vector<std::pair<std::function<void(const std::string&)>, std::string>> clipboardAnswers_;
};

}  // namespace plat
