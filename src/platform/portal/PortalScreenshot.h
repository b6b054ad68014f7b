// A picture of the screen through the XDG desktop portal (org.freedesktop.portal.Screenshot),
// for a desktop that shows the program the screen in no other way. The portal takes it without
// a dialog once the user has allowed that (it asks the first time). It writes the picture to a
// file, which is read and then removed: no picture of the screen is left on disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/Platform.h"
#include "platform/portal/PortalRequest.h"

namespace plat {

class PortalScreenshot {
public:
    // The bus to use; empty: no bus, so no portal.
    explicit PortalScreenshot(std::string busAddress);

    // How long the portal may take to take the request on, and then to answer (its question to
    // the user the first time included).
    std::chrono::milliseconds acceptTimeout{5000};
    std::chrono::milliseconds answerTimeout{30000};

    // The whole desktop as 0x00RRGGBB pixels, waited for in the caller's loop; empty, with error
    // saying why, when there is none.
    PixelBuffer Take(const PortalRequest::Loop& loop, std::string& error);

    // The largest picture file read.
    static constexpr std::size_t kFileLimit = std::size_t(256) << 20;

private:
    std::string address_;
};

}  // namespace plat
