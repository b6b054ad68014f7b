/*
 * Decodes a file URI into a local path by checking the scheme, dropping an optional localhost
 * host, then copying the rest byte by byte while decoding percent escapes. Any deviation fails the
 * whole call.
 */
#include "platform/portal/FileUri.h"

namespace plat {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool FileUriToPath(const std::string& uri, std::string& path) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = uri.substr(scheme.size());
    const std::string localhost = "localhost";
    if (rest.compare(0, localhost.size(), localhost) == 0) rest.erase(0, localhost.size());
    if (rest.empty() || rest[0] != '/') return false;

    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '?' || c == '#') return false;
        if (c != '%') {
            out += c;
            continue;
        }
        // Two hex digits must follow: "/%41" decodes to "/A", while "/a%4" is refused.
        if (i + 2 >= rest.size()) return false;
        const int hi = HexDigit(rest[i + 1]), lo = HexDigit(rest[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const char decoded = static_cast<char>(hi * 16 + lo);
        // A NUL would cut the path short wherever it is used as a C string.
        if (decoded == '\0') return false;
        out += decoded;
        i += 2;
    }
    // The output is written only on success.
    path = out;
    return true;
}

}  // namespace plat
