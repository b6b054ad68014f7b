#include "platform/posix/RegularFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A regular file's size, when it is smaller, saves growing the buffer past it.
    std::string text(st.st_size >= 0 && static_cast<std::size_t>(st.st_size) < limit
                         ? static_cast<std::size_t>(st.st_size) + 1
                         : limit,
                     '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got >= limit) break;
            text.resize(std::min(limit, got * 2 + 4096));  // it grew since fstat
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    text.resize(got);
    return text;
}

}  // namespace plat
