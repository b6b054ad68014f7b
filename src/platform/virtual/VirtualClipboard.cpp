// The virtual desktop's clipboard: one text and one picture, another program that may hold
// the clipboard, and pastes answered from the message loop.
#include "platform/virtual/VirtualDesktopState.h"

namespace plat {

// ---- test API: clipboard ---------------------------------------------------------------

void VirtualDesktop::HoldClipboard(bool held) { s_->clipboardHeld = held; }
bool VirtualDesktop::ClipboardHasText() const { return s_->clipboardText.has_value(); }
// Without text this gives an empty string, the same as an empty text.
std::string VirtualDesktop::ClipboardText() const { return s_->clipboardText.value_or(""); }
bool VirtualDesktop::ClipboardHasBitmap() const { return s_->clipboardBitmap.has_value(); }
PixelBuffer VirtualDesktop::ClipboardBitmap() const { return s_->clipboardBitmap.value_or(PixelBuffer{}); }
// 0 means there is no picture.
int VirtualDesktop::ClipboardBitmapDepth() const { return s_->clipboardBitmap ? s_->clipboardDepth : 0; }
bool VirtualDesktop::ClipboardEmpty() const { return !s_->clipboardText && !s_->clipboardBitmap; }

// This works whether the clipboard is held or open. It drops any picture, as another program
// taking the clipboard would.
void VirtualDesktop::SetClipboardTextFromOtherProgram(const std::string& text) {
    s_->clipboardBitmap.reset();
    s_->clipboardText = text;
}

// ---- Platform: clipboard ---------------------------------------------------------------

bool VirtualDesktop::OpenClipboard(HWND) {
    // Opening fails while another program holds the clipboard, and also when it is already open,
    // so opens cannot nest. The owner is not used.
    if (s_->clipboardHeld || s_->clipboardOpen) return false;
    s_->clipboardOpen = true;
    return true;
}

void VirtualDesktop::EmptyClipboard() {
    // Outside an open clipboard this does nothing, which matches the setters below.
    if (!s_->clipboardOpen) return;
    s_->clipboardText.reset();
    s_->clipboardBitmap.reset();
}

void VirtualDesktop::SetClipboardText(const std::string& text) {
    // Ignored unless open. A picture already there is kept, so text and picture can coexist.
    if (s_->clipboardOpen) s_->clipboardText = text;
}

bool VirtualDesktop::SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) {
    // picture is dereferenced below, so it must not be null.
    if (!s_->clipboardOpen || s_->failClipboardBitmap) return false;
    PixelBuffer copy = *picture;
    std::optional<ScreenFormat> other;
    // A ScreenFormat is built only when the depth differs from the screen's; it lives in other
    // until the function returns.
    const ScreenFormat& format = bitsPerPixel == s_->format.BitsPerPixel() ? s_->format : other.emplace(bitsPerPixel);
    // The stored copy is rounded to the requested depth, so ClipboardBitmap returns what that
    // depth can show.
    format.Round(copy, {0, 0, copy.width, copy.height});
    s_->clipboardBitmap = std::move(copy);
    s_->clipboardDepth = bitsPerPixel;
    return true;
}

// Closing does not check whether the clipboard was open.
void VirtualDesktop::CloseClipboard() { s_->clipboardOpen = false; }

void VirtualDesktop::RequestClipboardText(std::function<void(const std::string&)> done) {
    // The text is read when Drain delivers the request, not now, so text set in between is what
    // the caller gets.
    s_->clipboardReads.push_back(std::move(done));
}

}  // namespace plat
