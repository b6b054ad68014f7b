// The program on an X11 desktop: opens the display, runs the start-up sequence, and at exit
// leaves the clipboard's last value with a clipboard manager, if one runs.
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/Startup.h"
#include "platform/x11/X11Platform.h"

int main() {
    // Key input and window titles follow the user's character set; numbers stay in "C".
    std::setlocale(LC_CTYPE, "");
    auto platform = plat::X11Platform::Open();
    if (!platform) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "tintorel: cannot open the X display \"%s\": %s\n", display ? display : "",
                     display && *display ? "no X server answers there" : "DISPLAY is not set");
        return 1;
    }
    const int code = app::RunTintorel(*platform);
    platform->HandOverClipboard();
    return code;
}
