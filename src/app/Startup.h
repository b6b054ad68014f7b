// The start-up sequence over a given desktop: the application, its title, the main window and
// the hidden capture overlay, then the message loop until the main window closes.
#pragma once

#include "platform/Platform.h"

namespace app {

// Returns the exit code of the message loop.
int RunTintorel(plat::Platform& platform);

}  // namespace app
