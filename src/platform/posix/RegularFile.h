// Reading a file that another program names or may have replaced: only a regular file is
// read, and only its first bytes, so a FIFO, a device or a link to one behind the name can
// neither block nor flood the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace plat {

// The first limit bytes of the file at path; none when it cannot be opened or is no regular file.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit);

}  // namespace plat
