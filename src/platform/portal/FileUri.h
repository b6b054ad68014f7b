// Turns a file URI from another program into a local path, strictly: only file:// with no host
// or "localhost", an absolute path, valid percent escapes, no NUL, query or fragment.
#pragma once

#include <string>

namespace plat {

bool FileUriToPath(const std::string& uri, std::string& path);

}  // namespace plat
