// File names held as UTF-8 strings, to and from std::filesystem: a plain std::string path is
// read in the system's narrow code page, which on Windows is not UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace plat
