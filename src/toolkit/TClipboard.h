// The clipboard object: opens the system clipboard with the application's hidden window as
// owner, empties it, places one format and closes it again.
#pragma once

#include <string>

namespace vcl {

class TBitmap;

class TClipboard {
public:
    std::string AsText();
    void SetAsText(const std::string& text);  // raises EClipboardException when it cannot be opened
    // A copy of the bitmap at its depth; raises EOutOfResources after emptying when no copy can
    // be made. A bitmap without pixels just empties the clipboard.
    void Assign(const TBitmap& bitmap);

private:
    class Opened;
};

TClipboard& Clipboard();

}  // namespace vcl
