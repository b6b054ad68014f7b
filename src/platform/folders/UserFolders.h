// The user's own folders, as the desktop names them.
#pragma once

#include <string>

namespace plat {

// Where the user keeps pictures: XDG_PICTURES_DIR from the environment or from the user's
// user-dirs.dirs, when that folder exists; else the home folder; empty when neither is known.
// On Windows the system's Pictures folder, else the user's profile folder.
std::string UserPicturesFolder();
// Where programs keep what they remember between runs (XDG_STATE_HOME, else ~/.local/state);
// empty when no home is known. POSIX only.
std::string UserStateFolder();

}  // namespace plat
