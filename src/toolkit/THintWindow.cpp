/*
 * Shows a hint in a topmost tooltip window of its own. ActivateHint measures the text, keeps the
 * window on the primary display, makes the platform window on first use and then moves, shows and
 * invalidates it. The window's paint message draws the stored text into a back buffer and presents
 * it. ReleaseHandle only hides the window; the destructor destroys it.
 */
#include "toolkit/THintWindow.h"

#include <algorithm>

#include "toolkit/Desktop.h"
#include "toolkit/TCanvas.h"

namespace vcl {

using namespace plat;

THintWindow::THintWindow() {
    font_.Color = clInfoText;
    int th = Desktop().TextHeight();
    // The font height is scaled by the desktop's text height over 13, the design height; at 13, or
    // when the desktop reports none, the font is left as it is.
    if (th > 0 && th != 13) font_.Height = (font_.Height * th - 6) / 13;
}

THintWindow::~THintWindow() {
    if (hwnd_) Desktop().DestroyWindow(hwnd_);
}

void THintWindow::ActivateHint(const std::string& text, TPoint pos) {
    Platform& d = Desktop();
    TextMetrics m = d.Fonts().Metrics(font_.Spec());
    int w = d.Fonts().TextWidth(font_.Spec(), text) + 8;
    int h = m.Height() + 4;
    TSize screen = d.PrimaryDisplaySize();
    // Keeps the whole hint on screen horizontally; a hint wider than the screen starts at 0.
    pos.x = std::clamp(pos.x, 0, std::max(0, screen.cx - w));
    // A hint that would run off the bottom is moved above the point by its own height plus 24
    // pixels.
    if (pos.y + h > screen.cy) pos.y = std::max(0, pos.y - h - 24);
    if (!hwnd_) {
        WindowDesc desc;
        desc.frame = FrameKind::Tooltip;
        desc.sysMenu = desc.minimizeBox = desc.maximizeBox = false;
        desc.left = pos.x, desc.top = pos.y, desc.clientWidth = w, desc.clientHeight = h;
        hwnd_ = d.CreateWindow(desc, this);
    }
    text_ = text;
    d.SetWindowPos(hwnd_, HWND_TOPMOST, pos.x, pos.y, w, h, SWP_NOACTIVATE);
    d.ShowWindow(hwnd_, ShowCmd::ShowNoActivate);
    d.InvalidateRect(hwnd_, nullptr);
    showing_ = true;
}

void THintWindow::ReleaseHandle() {
    if (hwnd_ && showing_) Desktop().ShowWindow(hwnd_, ShowCmd::Hide);
    showing_ = false;
}

LRESULT THintWindow::WndProc(HWND, std::uint32_t message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return 0;
    Platform& d = Desktop();
    d.BeginPaint(hwnd_);
    TRect client = d.GetClientRect(hwnd_);
    // The back buffer is reallocated only when the client size differs from it.
    if (back_.width != client.Width() || back_.height != client.Height())
        back_ = PixelBuffer(client.Width(), client.Height());
    TCanvas canvas(&back_);
    canvas.Brush.Color = clInfoBk;
    canvas.FillRect(client);
    canvas.Brush.Color = clBlack;
    canvas.FrameRect(client);
    canvas.Font = font_;
    canvas.TextOut(4, 2, text_);
    d.Present(hwnd_, back_, {0, 0});
    d.EndPaint(hwnd_);
    return 0;
}

}  // namespace vcl
