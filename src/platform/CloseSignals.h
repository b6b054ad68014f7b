// The system's requests that the program end (SIGTERM, SIGINT on POSIX), taken as a close of
// the main window, so that what the program holds (the clipboard) is handed over as usual.
#pragma once

namespace plat {

// From now on those signals no longer end the process at once; CloseSignalled tells of them.
void CatchCloseSignals();
// True once for each such request since the last call.
bool CloseSignalled();

}  // namespace plat
