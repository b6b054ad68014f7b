/*
 * Finds the user's folders on POSIX systems from XDG environment variables, the user-dirs.dirs
 * file and the home folder. Home comes from HOME, else the password database. A pictures folder is
 * accepted only if it is an absolute path to an existing directory.
 */
#include "platform/folders/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <pwd.h>
#include <unistd.h>

#include "platform/posix/RegularFile.h"

namespace plat {

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home;
}

// A configuration file is only ever a few hundred bytes; what lies past this is not read.
constexpr std::size_t kConfigLimit = 16 * 1024;

std::string ReadConfigFile(const std::string& path) { return ReadRegularFile(path, kConfigLimit).value_or(""); }

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::path(path).is_absolute() && fs::is_directory(path, ec);
}

// The value of XDG_PICTURES_DIR in user-dirs.dirs: a line XDG_PICTURES_DIR="$HOME/Pictures"
// or ="/absolute/path"; the file is shell syntax, but only these two forms are written.
std::string FromUserDirs(const std::string& home) {
    std::string config = Env("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config; with no home, nothing is read.
    if (!fs::path(config).is_absolute()) config = home.empty() ? "" : home + "/.config";
    if (config.empty()) return {};
    std::istringstream in(ReadConfigFile(config + "/user-dirs.dirs"));
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        const std::size_t from = line.find_first_not_of(" \t");
        // Leading blanks are skipped; comments and other keys are not matches.
        if (from == std::string::npos || line.compare(from, key.size(), key) != 0) continue;
        const std::size_t start = from + key.size(), end = line.find('"', start);
        // A value without a closing quote is skipped and the next line is tried.
        if (end == std::string::npos) continue;
        std::string value = line.substr(start, end - start);
        // "$HOME/Pictures" becomes home + "/Pictures", since substr(5) keeps the slash; any other
        // form stays as written and must itself be absolute.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) value = home + value.substr(5);
        return value;
    }
    return {};
}

}  // namespace

std::string UserPicturesFolder() {
    const std::string home = HomeFolder();
    // The environment variable beats the file. A candidate that is empty, relative or not a
    // directory is passed over.
    for (const std::string& candidate : {Env("XDG_PICTURES_DIR"), FromUserDirs(home)})
        if (IsFolder(candidate)) return candidate;
    return IsFolder(home) ? home : "";
}

std::string UserStateFolder() {
    const std::string state = Env("XDG_STATE_HOME");
    // An empty or relative value falls back to the home folder; the result is not checked to
    // exist.
    if (fs::path(state).is_absolute()) return state;
    const std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.local/state";
}

}  // namespace plat
