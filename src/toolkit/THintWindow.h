// The small tooltip window that shows a control's hint.
#pragma once

#include <string>

#include "platform/Platform.h"
#include "toolkit/Graphics.h"

namespace vcl {

// WndProc is a private override, so only the platform's window code calls it, and it handles
// nothing but paint messages.
class THintWindow : private plat::WindowProc {
public:
    THintWindow();
    ~THintWindow() override;

    void ActivateHint(const std::string& text, TPoint screenPos);
    void ReleaseHandle();  // hides it
    bool Showing() const { return showing_; }
    const std::string& Text() const { return text_; }
    plat::HWND Handle() const { return hwnd_; }

private:
    plat::LRESULT WndProc(plat::HWND, std::uint32_t message, plat::WPARAM, plat::LPARAM) override;

    // Zero until the first ActivateHint makes the window, which every later hint then reuses.
    plat::HWND hwnd_ = 0;
    std::string text_;
    TFont font_;
    plat::PixelBuffer back_;
    // Set by ActivateHint and cleared by ReleaseHandle; the window stays alive while hidden.
    bool showing_ = false;
};

}  // namespace vcl
