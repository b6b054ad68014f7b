/*
 * Wraps each clipboard write in an Opened guard, so the clipboard stays open only while it is
 * emptied and one format is placed, and is closed on every exit, throws included. Reading text
 * bypasses the guard and is passed to the desktop's deferred request.
 */
#include "toolkit/TClipboard.h"

#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"
#include "toolkit/TApplication.h"
#include "toolkit/TBitmap.h"

namespace vcl {

// Open for the lifetime of the object, so a failure in between still closes it.
class TClipboard::Opened {
public:
    Opened() {
        if (!Desktop().OpenClipboard(Application ? Application->Handle() : 0)) throw EClipboardException();
    }
    ~Opened() { Desktop().CloseClipboard(); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

void TClipboard::RequestText(std::function<void(const std::string&)> done) {
    Desktop().RequestClipboardText(std::move(done));
}

void TClipboard::SetAsText(const std::string& text) {
    Opened open;
    Desktop().EmptyClipboard();
    Desktop().SetClipboardText(text);
}

void TClipboard::Assign(const TBitmap& bitmap) {
    Opened open;
    Desktop().EmptyClipboard();
    // An empty bitmap leaves the clipboard emptied, and the guard still closes it.
    if (bitmap.Empty()) return;
    if (!Desktop().SetClipboardBitmap(bitmap.SharedPixels(), bitmap.BitsPerPixel())) throw EOutOfResources();
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

}  // namespace vcl
