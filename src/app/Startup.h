// The start-up sequence over a given desktop: the application, its title, the main window and
// the hidden capture overlay, then the message loop until the main window closes.
#pragma once

#include "platform/Platform.h"

namespace vcl {
class TApplication;
}

namespace app {

// Sets the title and makes the program's two lasting windows, the main one first.
void CreateTintorelForms(vcl::TApplication& application);

// The whole program on a desktop; returns the exit code.
int RunTintorel(plat::Platform& platform);

}  // namespace app
