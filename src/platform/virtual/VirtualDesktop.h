// An in-memory desktop: a full backend for tests and tools. A framebuffer screen with our
// windows composited on it, foreign windows, a pointer, a keyboard, a clipboard, a virtual
// clock that fires timers, and fault injection. Tests drive it at screen coordinates and read
// back what a user would see.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreDesktop.h"
#include "platform/virtual/VirtualFiles.h"

namespace plat {

// The modifier keys held during a key event (VirtualDesktop::Mods). It lives outside the class
// because member defaults of a nested struct cannot serve as default arguments inside it.
struct VirtualKeyMods {
    bool shift = false, ctrl = false, alt = false;
};

class VirtualDesktop : public CoreDesktop {
public:
    struct Config {
        std::int32_t width = 1024, height = 768;  // the primary display; screen (0,0) is its top-left
        std::optional<TRect> workArea;            // default: the whole display
        TRect frame{3, 22, 3, 3};  // thickness of a Single/Sizeable frame: left, top (caption included), right, bottom
        int bitsPerPixel = 32;     // what a screen-compatible bitmap reports
        std::int32_t textHeight = 13;
        std::string messagesLocale = "en_US.UTF-8";  // not the environment: each test sets its own
        // What the desktop allows. Cleared, it behaves as a compositor that keeps them to
        // itself: framed windows go where it puts them (centred in the work area), HWND_TOPMOST
        // changes nothing, and the pointer and the screen's pixels are known only over the
        // program's own windows.
        Capabilities caps;
    };

    explicit VirtualDesktop(Config config);
    VirtualDesktop() : VirtualDesktop(Config{}) {}
    ~VirtualDesktop() override;

    // ---- test API: the screen --------------------------------------------------------
    PixelBuffer& Wallpaper();  // what lies below every window; tests paint it (0x00RRGGBB)
    void FillWallpaper(const TRect& r, std::uint32_t rgb);
    std::uint32_t ScreenPixel(std::int32_t x, std::int32_t y);  // composited, 0x00RRGGBB; 0 outside
    PixelBuffer Screenshot();                                   // the composited primary display
    void SetWorkArea(const TRect& r);
    void ChangeDisplay(const TRect& workArea);  // a new work area, told to every window as a display change
    void ChangeCaps(const Capabilities& caps);  // what the desktop allows now, told as a setting change

    // Foreign windows: plain rectangles of one colour owned by "another program".
    HWND AddForeignWindow(const TRect& outer, std::uint32_t rgb, bool topmost = false);
    void BringToFront(HWND hwnd);  // as when the user clicks a window: to the top of its band
    void Activate(HWND hwnd);      // gives it the focus as a click on it would, without the click

    // ---- test API: input -------------------------------------------------------------
    // Each event is queued for the window that would get it; tests then pump the application.
    void MovePointer(std::int32_t x, std::int32_t y);  // WM_MOUSEMOVE / WM_MOUSELEAVE as needed
    TPoint Pointer() const;
    void SetPointerReadable(bool readable);  // unreadable: GetCursorPos fails
    void SetPixelsReadable(bool readable);   // unreadable: GetPixel gives 0xFFFFFFFF
    enum class Button { Left, Right, Middle };
    void MouseDown(std::int32_t x, std::int32_t y, Button b = Button::Left);  // moves the pointer first
    void MouseUp(std::int32_t x, std::int32_t y, Button b = Button::Left);
    void Click(std::int32_t x, std::int32_t y, Button b = Button::Left);  // down + up
    void Wheel(std::int32_t x, std::int32_t y, int notches);              // positive: away from the user
    // Key presses go to the focused window. Alt held makes WM_SYSKEYDOWN; shift and control
    // are reported by IsKeyDown. text is what TranslateMessage turns the key into (may be empty).
    using Mods = VirtualKeyMods;
    void KeyDown(std::uint32_t vk, Mods mods = {}, const std::string& text = "");  // a repeat while held
    void KeyUp(std::uint32_t vk, Mods mods = {});
    void Press(std::uint32_t vk, Mods mods = {}, const std::string& text = "");  // down + up
    void TypeText(const std::string& utf8);  // WM_CHAR per code point, as an input method commits
    void RequestClose(HWND hwnd);            // the close button of the window's frame: WM_CLOSE

    // ---- test API: windows -------------------------------------------------------------
    std::vector<HWND> ZOrder() const;  // visible and hidden, top first
    bool IsTopmost(HWND hwnd) const;
    bool IsForeign(HWND hwnd) const;
    HWND WindowAt(std::int32_t x, std::int32_t y) const;  // the visible window on top there, or 0
    TRect ClientRectOnScreen(HWND hwnd) const;
    std::string WindowTitle(HWND hwnd) const;
    FrameKind Frame(HWND hwnd) const;
    const PixelBuffer* WindowIcon(HWND hwnd) const;  // as the window was created
    bool IsMaximized(HWND hwnd) const;
    std::vector<HWND> OwnWindows() const;  // every live window made through CreateWindow
    int PresentCount(HWND hwnd) const;     // how often Present reached the screen for it
    int PresentedPixels(HWND hwnd) const;  // pixels presented in total
    int InvertedPixels(HWND hwnd) const;   // pixels InvertPresented inverted in total

    // ---- test API: clipboard -----------------------------------------------------------
    void HoldClipboard(bool held);  // another program keeps it open: OpenClipboard fails
    bool ClipboardHasText() const;
    std::string ClipboardText() const;
    bool ClipboardHasBitmap() const;
    PixelBuffer ClipboardBitmap() const;
    int ClipboardBitmapDepth() const;
    bool ClipboardEmpty() const;  // no format at all
    void SetClipboardTextFromOtherProgram(const std::string& text);

    // ---- test API: native dialogs -----------------------------------------------------
    // Stands in for the desktop's own save dialog; without one, ShowNativeSaveDialog answers
    // NotAvailable.
    using SaveDialogAnswer = std::function<NativeDialogResult(const SaveDialogRequest&, std::string& path)>;
    void SetNativeSaveDialog(SaveDialogAnswer answer);

    // ---- test API: faults --------------------------------------------------------------
    void FailBitmaps(bool fail, const std::string& systemText = "");                 // CanCreateBitmap answers false
    void FailBitmapsAbove(std::int64_t pixels, const std::string& systemText = "");  // only big ones fail
    void FailScreenDC(bool fail);                                                    // GetDC answers nullptr
    void FailClipboardBitmap(bool fail);                                             // SetClipboardBitmap answers false

    // ---- test API: files ----------------------------------------------------------------
    // The system's files, with the faults a test injects (VirtualFiles::Fail).
    VirtualFiles& Files() override { return files_; }

    // ---- test API: the clock -------------------------------------------------------------
    std::uint64_t Now() const;  // milliseconds since the desktop was made
    // Runs fn when the clock reaches at (absolute ms); GetMessage advances the clock to it.
    void At(std::uint64_t at, std::function<void()> fn);
    // Moves the clock to the next due timer or scheduled action no later than limit and fires
    // it (the timer's message is ready / the action runs): true. With nothing due by then, the clock is set
    // to limit: false.
    bool AdvanceToNextEvent(std::uint64_t limit);
    bool QuitPosted() const;
    int QuitCode() const;

    // ---- Platform ----------------------------------------------------------------------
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
    using Platform::Present;
    void Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) override;
    bool InvertPresented(HWND hwnd, const TRect& rect) override;
    Capabilities Caps() override;
    std::string Description() override { return "virtual: a desktop in memory"; }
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

private:
    void Drain() override;
    // Waits by moving the virtual clock to the next timer or scheduled action. Throws
    // std::logic_error when nothing could ever arrive, or when the clock would run more than
    // ten virtual minutes past the last input or scheduled action (a modal loop nobody ends).
    void WaitUntil(std::optional<std::uint64_t> due) override;
    std::optional<TSize> ClientSize(HWND hwnd) override;

    bool Readable(std::int32_t x, std::int32_t y) const;

    struct State;
    std::unique_ptr<State> s_;
    VirtualFiles files_;
};

}  // namespace plat
