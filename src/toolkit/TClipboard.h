// The clipboard object: opens the system clipboard with the application's hidden window as
// owner, empties it, places one format and closes it again.
#pragma once

#include <functional>
#include <string>

namespace vcl {

class TBitmap;

class TClipboard {
public:
    // The text, handed to done later from the message loop (empty when there is none), so a
    // slow program holding the clipboard never holds up this one.
    void RequestText(std::function<void(const std::string&)> done);
    void SetAsText(const std::string& text);  // raises EClipboardException when it cannot be opened
    // The bitmap at its depth, sharing its pixels as a copy of it would; raises EOutOfResources
    // after emptying when no copy can be made. A bitmap without pixels just empties the clipboard.
    void Assign(const TBitmap& bitmap);

private:
    class Opened;
};

TClipboard& Clipboard();

}  // namespace vcl
