// The program: opens the desktop, runs the start-up sequence, and at exit leaves the
// clipboard's last value with the desktop.
#include <clocale>
#include <cstdio>
#include <string>

#include "app/Startup.h"
#include "platform/OpenPlatform.h"

int main() {
    // Key input and window titles follow the user's character set; numbers stay in "C".
    std::setlocale(LC_CTYPE, "");
    std::string error;
    auto platform = plat::OpenPlatform(nullptr, error);
    if (!platform) {
        std::fprintf(stderr, "tintorel: %s\n", error.c_str());
        return 1;
    }
    const int code = app::RunTintorel(*platform);
    platform->HandOverClipboard();
    return code;
}
