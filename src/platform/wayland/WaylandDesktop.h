// The desktop on a Wayland compositor: the whole platform interface over the pieces in this
// folder. Windows are toplevels of the desktop, or layer surfaces where the compositor has the
// layer shell (the main window at the work area's corner, the capture's full-screen overlay,
// hints); the screen comes from the screen copy; the pointer is known over the program's own
// windows, and everywhere while the probe mode is on.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreDesktop.h"
#include "platform/clipboard/PictureFiles.h"
#include "platform/portal/PortalRequest.h"
#include "platform/wayland/KWinScreenSource.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandCursor.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandLayerSurface.h"
#include "platform/wayland/WaylandProbeMode.h"
#include "platform/wayland/WaylandSeat.h"
#include "platform/wayland/WaylandToplevel.h"
#include "platform/wayland/WaylandWorkArea.h"

namespace plat {

class MutterScreenCast;

class WaylandDesktop final : public CoreDesktop {
public:
    explicit WaylandDesktop(std::unique_ptr<WaylandDisplay> display);
    ~WaylandDesktop() override;

    Capabilities Caps() override;
    std::string Description() override;
    bool StartProbeMode() override;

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
    HWND GetFocus() override { return focus_; }
    void SetCapture(HWND hwnd) override { capture_ = hwnd; }
    void ReleaseCapture() override { capture_ = 0; }

    using Platform::Present;
    void Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) override;
    void EndPaint(HWND hwnd) override;

    bool GetCursorPos(TPoint& p) override;
    TSize PrimaryDisplaySize() override;
    TRect WorkArea() override;
    int ScreenBitsPerPixel() override { return 32; }
    std::vector<std::uint32_t> ScreenPalette() override { return {}; }
    std::unique_ptr<ScreenDC> GetDC() override;
    bool CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) override;

    bool OpenClipboard(HWND owner) override;
    void EmptyClipboard() override;
    void SetClipboardText(const std::string& text) override;
    bool SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) override;
    void CloseClipboard() override;
    void RequestClipboardText(std::function<void(const std::string&)> done) override;
    void HandOverClipboard() override;

    FontEngine& Fonts() override;
    // 13 at 96 dpi: scaled with the output, as on X11 at 192 dpi for a scale of 2.
    std::int32_t TextHeight() override;

    NativeDialogResult ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) override;

private:
    // What the window is on the desktop while it is shown.
    enum class Role { Toplevel, Corner, Overlay, Hint };
    struct Win {
        HWND hwnd = 0;
        WindowProc* proc = nullptr;
        WindowDesc desc;
        TSize client;
        TPoint outer;  // where the program put it; the desktop's own place for a toplevel is unknown
        bool visible = false, enabled = true, topmost = false, maximized = false, paintable = false;
        bool yieldsKeyboard = false;  // a layer surface that lets the program's toplevels have it
        Role role = Role::Toplevel;
        std::unique_ptr<WaylandToplevel> toplevel;
        std::unique_ptr<WaylandLayerSurface> layer;

        wl_surface* Surface() const;
        WaylandSurfaceContents* Contents() const;
        bool Configured() const;
    };

    // Where the compositor has no screen copy: the desktop's own way to see the screen and the
    // pointer (GNOME's screen cast, KWin's script and screenshots), whichever answers first.
    void StartScreenSource();
    // Says once why the probe sees no other program's pixels, at the start or when the
    // desktop's source fails later.
    static void SayNoPixels(const std::string& why);
    // The source failed while the program runs: said once, and the windows hear that the
    // desktop's capabilities changed.
    void SourceLost(const std::string& why);
    bool SourceRunning() const;
    void ReadSource(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy);
    // A wait for the portal at the start or in a freeze: the desktop goes on, the program's own
    // messages wait.
    PortalRequest::Loop PortalWait();
    // Whether a read of src is the capture's freeze (most of the screen at once).
    bool IsFreeze(const TRect& src);
    // Copies src out of a picture of the screen into dst at (dx, dy): screen pixel (x, y) is the
    // picture's at origin + (x, y) * per; black outside it or without one.
    static void CopyPicture(const PixelBuffer* picture, TPoint origin, double per, const TRect& src, PixelBuffer& dst,
                            std::int32_t dx, std::int32_t dy);
    // A window was hidden: the next freeze waits for the screen without it (AwaitHidden).
    void MarkHidden();
    void AwaitHidden();
    // Without any: the program's own windows, where the program has put them; black elsewhere.
    const Win* OwnWindowAt(TPoint p) const;
    void ReadOwnWindows(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) const;
    // Without any source: the program's own windows, and the freeze through the portal.
    void ReadWithoutSource(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy);
    void SourceFds(std::vector<pollfd>& fds, std::optional<Steady::time_point>& until) const;
    void DispatchSources();
    // Waits in the sources' own descriptors until done() holds or until passes (the start,
    // and a freeze through screenshots, which nothing else may interleave with).
    void PumpSources(const std::function<bool()>& done, Steady::time_point until);

    void Drain() override;
    void WaitUntil(std::optional<std::uint64_t> due) override;
    std::optional<TSize> ClientSize(HWND hwnd) override;

    Win* Find(HWND hwnd);
    Win* FindSurface(wl_surface* surface);
    Role RoleFor(const Win& w) const;
    // Whether the program draws w's frame (a toplevel with a caption where the desktop draws
    // none), and its widths then: left, top, right, bottom; empty otherwise.
    bool OwnFrame(const Win& w) const;
    TRect FrameInsets(const Win& w) const;
    // Where the program has put w's client area (the desktop's own place for a toplevel is unknown).
    TPoint ClientOrigin(const Win& w) const;
    void MakeSurface(Win& w);
    void PlaceLayer(Win& w);
    void HideSurface(Win& w);
    void CheckConfigured();
    // The primary output's size or scale changed: the windows are told, and scaled again
    // as at start-up when the scale changed.
    void CheckScreen();
    // Waits as for the next message, and also for fd, no longer than until.
    void Wait(std::optional<Steady::time_point> until, int fd = -1);
    void OnSeat(const SeatEvent& e);
    void OnProbeInput(const SeatEvent& e);
    void PostKey(HWND hwnd, const SeatEvent& e);
    void PostButton(HWND hwnd, const SeatEvent& e);
    void Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, const SeatEvent& e,
              std::string text = {});
    MessageCore::KeyState KeysWith(std::uint32_t modifiers) const;
    WPARAM MouseKeys(std::uint32_t modifiers) const;
    void Focus(HWND hwnd);
    // Whether the main window's layer surface lets the keyboard go to the program's toplevels.
    void YieldKeyboard(bool yield);
    // The disabled main window's keyboard as another program's dialog comes and goes.
    void PeerKeyboard();
    [[noreturn]] void Lost();

    std::unique_ptr<WaylandDisplay> display_;
    std::unique_ptr<WaylandSeat> seat_;
    std::unique_ptr<WaylandClipboard> clipboard_;
    std::unique_ptr<WaylandWorkArea> workArea_;
    std::unique_ptr<WaylandCursor> crosshair_;
    std::unique_ptr<WaylandProbeMode> probe_;
    std::unique_ptr<MutterScreenCast> mutter_;
    std::unique_ptr<KWinScreenSource> kwin_;
    wl_callback* hideSync_ = nullptr;                // answered once the compositor has the hide
    std::shared_ptr<const PixelBuffer> beforeHide_;  // the latest frame then
    Steady::time_point hiddenAt_;
    std::map<HWND, std::unique_ptr<Win>> windows_;
    HWND nextHwnd_ = 0x100;
    double scale_ = 1;  // what the windows are laid out for
    TSize screen_;
    bool rescaling_ = false;  // windows are scaled again: each settles its role after
    HWND focus_ = 0, capture_ = 0, pointerIn_ = 0;
    HWND probeOwner_ = 0;  // the window that the probe mode's keys go to
    std::optional<TPoint> pointer_;
    MessageCore::KeyState held_;  // keys and buttons down, as their events came

    bool clipboardOpen_ = false;
    std::vector<WaylandClipboard::Format> pending_;
    std::shared_ptr<PictureFiles> picture_;  // the offer's picture, if it has one

    std::unique_ptr<FontEngine> fonts_;
};

}  // namespace plat
