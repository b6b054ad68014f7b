// The platform the form library draws on and talks to; TApplication (or a test) sets it.
#pragma once

#include "platform/Platform.h"

namespace vcl {

plat::Platform& Desktop();
void SetDesktop(plat::Platform* platform);

}  // namespace vcl
