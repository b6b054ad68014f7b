#include "platform/CloseSignals.h"

namespace plat {

// A window program has no console: the system closes it through its windows.
void CatchCloseSignals() {}

bool CloseSignalled() { return false; }

}  // namespace plat
