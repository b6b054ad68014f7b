/*
 * Keeps one global platform pointer; Desktop() throws std::logic_error until SetDesktop stores a
 * non-null one.
 */
#include "toolkit/Desktop.h"

#include <stdexcept>

namespace vcl {

namespace {
plat::Platform* current = nullptr;
}

plat::Platform& Desktop() {
    if (!current) throw std::logic_error("no desktop set");
    return *current;
}

void SetDesktop(plat::Platform* platform) { current = platform; }

}  // namespace vcl
