// Something that is not a working X server, on a free display number of its own:
//   x_server_stub silent|garbage [tcp]
// silent takes each connection and never answers; garbage answers anything with text that is
// not the X protocol. It listens on the display's Unix socket (Linux's abstract name, holding
// the display's lock file as a server does), or with tcp on 127.0.0.1 only; prints the
// display's name once it listens, and runs until it is terminated.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stop = 0;

int Listen(bool tcp, int number) {
    const int fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int bound;
    if (tcp) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(6000 + number));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        std::memcpy(a.sun_path + 1, name.data(), name.size());
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
    }
    if (bound != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool tcp = argc > 2 && std::string(argv[2]) == "tcp";
    if (mode != "silent" && mode != "garbage") {
        std::fprintf(stderr, "usage: x_server_stub silent|garbage [tcp]\n");
        return 2;
    }
    ::signal(SIGTERM, [](int) { stop = 1; });
    ::signal(SIGPIPE, SIG_IGN);

    // A display number that no server holds: its lock file is ours, and nothing listens there.
    std::mt19937 random(std::random_device{}());
    int number = -1, listener = -1;
    std::string lock;
    for (int tries = 0; tries < 200 && listener < 0; ++tries) {
        number = 200 + static_cast<int>(random() % 700);
        lock = "/tmp/.X" + std::to_string(number) + "-lock";
        struct stat st {};
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &st) == 0) continue;
        const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0) continue;
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::write(fd, pid.data(), pid.size()) < 0) {
        }
        ::close(fd);
        listener = Listen(tcp, number);
        if (listener < 0) ::unlink(lock.c_str());
    }
    if (listener < 0) {
        std::fprintf(stderr, "x_server_stub: no free display number\n");
        return 1;
    }
    std::printf("%s:%d\n", tcp ? "127.0.0.1" : "", number);
    std::fflush(stdout);

    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    while (!stop) {
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) fds.push_back({c, POLLIN, 0});
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<long>(i--));
                continue;
            }
            if (mode == "garbage") {
                const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
                if (::write(fds[i].fd, answer, sizeof answer - 1) < 0) {
                }
            }
        }
    }
    ::unlink(lock.c_str());
    return 0;
}
