/*
 * Performs the X connection set-up by hand, with one deadline over connecting, sending and
 * reading, and reports in words what went wrong. Try parses the display name, connects to a Unix
 * socket (abstract name, then file) or to TCP port 6000 plus the display number, looks up the
 * authority entry, sends a set-up request in native byte order, and reads the fixed 8-byte head
 * and then the rest. The Socket wrapper closes the descriptor on every early return; only an
 * accepted connection is handed out, kept open in a shared pointer.
 */
#include "platform/x11/X11Handshake.h"

#include <X11/X.h>
#include <X11/Xauth.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// The two authorization names looked up; only the cookie's data is sent, while an entry of the
// second kind only sets onlyXdm.
const char kCookie[] = "MIT-MAGIC-COOKIE-1";
const char kXdm[] = "XDM-AUTHORIZATION-1";

// Owns one descriptor and closes it when destroyed. Move assignment swaps, so the descriptor held
// before goes to the moved-from temporary and is closed when it dies; Release hands the descriptor
// out so the destructor leaves it open.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Clamped at 0 so that poll, which waits without end on a negative timeout, returns at once once
// the deadline has passed.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A non-blocking connect that gives up at the deadline; errno tells why it failed
// (ETIMEDOUT for the deadline).
Socket Connect(int family, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
    // Non-blocking so connect returns at once and the wait happens in poll under the deadline;
    // CLOEXEC keeps the descriptor out of child processes.
    Socket s(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.fd() < 0) return s;
    if (::connect(s.fd(), address, length) == 0) return s;
    // A pending connect reports EINPROGRESS; EAGAIN is also taken as pending, and both go on to
    // wait.
    if (errno != EINPROGRESS && errno != EAGAIN) return Socket();
    pollfd p{s.fd(), POLLOUT, 0};
    int ready;
    // Retries after a signal; each retry polls with what is left until the deadline, not the full
    // bound.
    while ((ready = ::poll(&p, 1, MillisecondsLeft(deadline))) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
        errno = ETIMEDOUT;
        return Socket();
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Writability alone does not mean success: SO_ERROR holds the connect's outcome, such as
    // ECONNREFUSED.
    if (ready < 0 || ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Socket();
    if (error != 0) {
        errno = error;
        return Socket();
    }
    return s;
}

// The server's Unix socket: Linux's abstract name first, as Xlib tries it, then the file.
Socket ConnectLocal(const X11Handshake::Address& a, Clock::time_point deadline) {
    // The standard path for display 3 is /tmp/.X11-unix/X3; a path given in the display name is
    // used as it is.
    const std::string path = a.socketPath.empty() ? "/tmp/.X11-unix/X" + std::to_string(a.number) : a.socketPath;
    int firstError = 0;
    for (const bool abstract : {true, false}) {
        // A path given in the display name is only tried as a file.
        if (abstract && !a.socketPath.empty()) continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a NUL byte in sun_path; the zeroed address supplies it, and
        // the path follows at offset 1.
        const std::size_t offset = abstract ? 1 : 0;
        if (path.size() + offset >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return Socket();
        }
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        // The abstract name's length counts just its bytes, with no terminating NUL, since every
        // byte belongs to the name; the file path's length includes its NUL.
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        Socket s = Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
        if (s.fd() >= 0) return s;
        // Keeps the first error unless it only said nobody is listening: if the abstract name
        // gives ECONNREFUSED and the file gives EACCES, EACCES is reported.
        if (!firstError || firstError == ECONNREFUSED || firstError == ENOENT) firstError = errno;
    }
    errno = firstError;
    return Socket();
}

// Errors that mean no server listens at that address, as opposed to one that could not be reached.
bool NoListener(int error) { return error == ENOENT || error == ECONNREFUSED; }

std::string HostName() {
    // One byte is held back so the zeroed buffer stays terminated even when the name is cut short.
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The entry of the authority file for this server, as Xlib picks it: the address is the host's
// name for a local connection (and for TCP to this machine), its IP address otherwise.
struct Authorization {
    std::string name, data;
    bool onlyXdm = false;  // the file holds XDM authorization only, which we cannot compute
};

Authorization FindAuthorization(const X11Handshake::Address& a, const sockaddr* peer) {
    unsigned short family = FamilyLocal;
    std::string address = HostName();
    // Local connections, and TCP to a loopback address (127.x.x.x or ::1), look up the host's name
    // with FamilyLocal.
    if (!a.local && peer) {
        if (peer->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(peer);
            if (ntohl(in->sin_addr.s_addr) >> 24 != 127) {
                family = FamilyInternet;
                address.assign(reinterpret_cast<const char*>(&in->sin_addr), 4);
            }
        } else if (peer->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(peer);
            if (!IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
                family = FamilyInternet6;
                address.assign(reinterpret_cast<const char*>(&in6->sin6_addr), 16);
            }
        }
    }
    // The display number is matched as decimal text, e.g. "0".
    const std::string number = std::to_string(a.number);
    char* names[] = {const_cast<char*>(kCookie), const_cast<char*>(kXdm)};
    int lengths[] = {static_cast<int>(sizeof kCookie - 1), static_cast<int>(sizeof kXdm - 1)};
    Authorization found;
    Xauth* entry = XauGetBestAuthByAddr(family, static_cast<unsigned short>(address.size()), address.data(),
                                        static_cast<unsigned short>(number.size()), number.data(), 2, names, lengths);
    // No entry: name and data stay empty, so the request carries no authorization.
    if (!entry) return found;
    const std::string name(entry->name, entry->name_length);
    if (name == kCookie) {
        found.name = name;
        found.data.assign(entry->data, entry->data_length);
    } else {
        found.onlyXdm = true;
    }
    XauDisposeAuth(entry);
    return found;
}

// Rounds up to a multiple of 4, as the protocol pads each string: 18 becomes 20, 16 stays 16.
std::size_t Padded(std::size_t n) { return (n + 3) / 4 * 4; }

// Lays out the request: byte-order byte, an unused byte, protocol 11.0, the two lengths, two
// unused bytes, then name and data, each padded. With an 18-byte name and 16-byte data the request
// is 12 + 20 + 16 = 48 bytes.
std::vector<unsigned char> SetupRequest(const Authorization& auth) {
    const std::uint16_t one = 1;
    // Native byte order is found at run time so the 16-bit fields can be copied as they lie in
    // memory.
    const bool little = *reinterpret_cast<const unsigned char*>(&one) == 1;
    std::vector<unsigned char> r(12 + Padded(auth.name.size()) + Padded(auth.data.size()), 0);
    r[0] = little ? 'l' : 'B';
    const std::uint16_t fields[] = {11, 0, static_cast<std::uint16_t>(auth.name.size()),
                                    static_cast<std::uint16_t>(auth.data.size())};
    // The fields go to offsets 2 through 9; bytes 10 and 11 stay zero from the vector's
    // initialization.
    std::memcpy(&r[2], fields, sizeof fields);
    std::memcpy(&r[12], auth.name.data(), auth.name.size());
    std::memcpy(&r[12 + Padded(auth.name.size())], auth.data.data(), auth.data.size());
    return r;
}

enum class Read { Done, TimedOut, Closed, Error };

// Reads exactly size bytes into out before the deadline.
Read ReadAll(int fd, unsigned char* out, std::size_t size, Clock::time_point deadline) {
    std::size_t got = 0;
    // Polls before each recv so every wait is bounded by the deadline; a signal or EAGAIN loops
    // back and polls again with less time left.
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return Read::TimedOut;
        if (ready < 0) return Read::Error;
        const ssize_t n = ::recv(fd, out + got, size - got, 0);
        // A zero-byte read means the peer closed before size bytes came.
        if (n == 0) return Read::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Read::Error;
        }
        got += static_cast<std::size_t>(n);
    }
    return Read::Done;
}

// The server's reason, as text that is safe to print on one line.
std::string Printable(const unsigned char* bytes, std::size_t size) {
    // Non-printing bytes, including the protocol's padding, become spaces, and trailing spaces are
    // dropped, so a reason padded with zeros to a 4-byte boundary ends cleanly.
    std::string out;
    for (std::size_t i = 0; i < size; ++i) out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Seconds(std::chrono::milliseconds bound) {
    char text[32];
    // %g drops trailing zeros: 2500 ms gives "2.5 s", 5000 ms gives "5 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(bound.count()) / 1000);
    return text;
}

// A failure carries only a message; result keeps its default, Failed.
X11Handshake Fail(std::string message) {
    X11Handshake h;
    h.message = std::move(message);
    return h;
}

}  // namespace

bool X11Handshake::ParseDisplayName(const std::string& name, Address& a) {
    // The last colon splits host from number, so an IPv6 host such as [::1]:0 keeps its own
    // colons.
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon + 1 == name.size()) return false;
    std::size_t end = colon + 1;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    // The number needs 1 to 5 digits (end - colon counts the colon too), which keeps stoi within
    // int.
    if (end == colon + 1 || end - colon > 6) return false;
    // Anything after the number must be a dot and at least one digit, the screen, which is then
    // ignored: ":0.1" passes, ":0." and ":0x" fail.
    if (end < name.size() && (name[end] != '.' || end + 1 == name.size() ||
                              name.find_first_not_of("0123456789", end + 1) != std::string::npos))
        return false;
    a = Address();
    a.number = std::stoi(name.substr(colon + 1, end - colon - 1));
    std::string host = name.substr(0, colon);
    // A host part starting with a slash is a socket path: "/run/x.sock:1" connects to that file
    // with number 1.
    if (!host.empty() && host.front() == '/') {
        a.socketPath = host;
        return true;
    }
    std::string protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string::npos) {
        protocol = host.substr(0, slash);
        host.erase(0, slash + 1);
    }
    if (!host.empty() && host.back() == ':') return false;  // DECnet's "host::0"
    // Local forms: ":0", "unix:0", "unix/:0" and "unix/unix:0"; "unix/otherhost:0" is rejected
    // just below.
    if (protocol == "unix" || ((host.empty() || host == "unix") && protocol.empty())) {
        if (protocol == "unix" && !host.empty() && host != "unix") return false;
        return true;
    }
    if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6") return false;
    a.local = false;
    // An empty host with a TCP protocol means this machine: "tcp/:0" connects to localhost port
    // 6000.
    a.host = host.empty() ? "localhost" : host;
    // Brackets around an IPv6 address are removed for getaddrinfo: "[::1]:1" gives host ::1, port
    // 6001.
    if (a.host.size() > 2 && a.host.front() == '[' && a.host.back() == ']')
        a.host = a.host.substr(1, a.host.size() - 2);
    return true;
}

X11Handshake X11Handshake::Try(const std::string& display, std::chrono::milliseconds bound) {
    if (display.empty()) return Fail("DISPLAY is not set");
    Address a;
    if (!ParseDisplayName(display, a)) return Fail("that is not the name of a display");
    // One deadline covers connecting, sending and both reads, so the whole attempt ends within
    // bound.
    const auto deadline = Clock::now() + bound;

    Socket s;
    sockaddr_storage peer{};
    if (a.local) {
        s = ConnectLocal(a, deadline);
        if (s.fd() < 0)
            return Fail(NoListener(errno) ? "no X server runs there"
                                          : std::string("cannot connect: ") + std::strerror(errno));
    } else {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // Display n listens on TCP port 6000 + n, e.g. 6002 for display 2.
        const std::string port = std::to_string(6000 + a.number);
        if (::getaddrinfo(a.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            return Fail("there is no host named \"" + a.host + "\"");
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
        // Starts as ECONNREFUSED so that an empty address list reads as no listener; otherwise the
        // last failing address's errno is reported.
        int error = ECONNREFUSED;
        // Tries each resolved address in turn, all under the same deadline, until one connects;
        // the winner's address is kept for the authority lookup.
        for (addrinfo* i = found; i && s.fd() < 0; i = i->ai_next) {
            s = Connect(i->ai_family, i->ai_addr, i->ai_addrlen, deadline);
            if (s.fd() >= 0)
                std::memcpy(&peer, i->ai_addr, i->ai_addrlen);
            else
                error = errno;
        }
        if (s.fd() < 0) {
            if (error == ETIMEDOUT) return Fail("the host " + a.host + " did not answer within " + Seconds(bound));
            return Fail(NoListener(error) ? "no X server runs there"
                                          : std::string("cannot connect: ") + std::strerror(error));
        }
    }

    // For a local connection peer stays zeroed, and FindAuthorization does not look at it since
    // a.local is set.
    const Authorization auth = FindAuthorization(a, reinterpret_cast<const sockaddr*>(&peer));
    const std::vector<unsigned char> request = SetupRequest(auth);
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; anything short of the whole request
    // is reported as the server having closed.
    if (::send(s.fd(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return Fail("the X server closed the connection without answering");

    // The answer: status (0 failed, 1 success, 2 authenticate), then the protocol version and
    // the length of the rest in 4-byte units, in the byte order we asked for.
    const std::string silent = "the X server took the connection but did not answer within " + Seconds(bound);
    const std::string garbage = "what answers there does not speak the X protocol";
    unsigned char head[8];
    switch (ReadAll(s.fd(), head, sizeof head, deadline)) {
        case Read::Done: break;
        case Read::TimedOut: return Fail(silent);
        case Read::Closed: return Fail("the X server closed the connection without answering");
        case Read::Error: return Fail(std::string("cannot read from the X server: ") + std::strerror(errno));
    }
    std::uint16_t major, words;
    // The reply's 16-bit fields are in native order, the order the request named.
    std::memcpy(&major, head + 2, 2);
    std::memcpy(&words, head + 6, 2);
    const unsigned status = head[0];
    // Rejects a status above 2, a failure or success for a major version other than 11, a success
    // of fewer than 8 words, and a failure whose reason length head[1] exceeds the rest; e.g.
    // status 0 with head[1] 30 needs words of at least 8.
    if (status > 2 || (status != 2 && major != 11) || (status == 1 && words < 8) ||
        (status == 0 && head[1] > words * 4u))
        return Fail(garbage);
    // words counts 4-byte units: 8 gives 32 bytes; the 16-bit field caps this near 256 KiB.
    std::vector<unsigned char> rest(words * 4u);
    switch (ReadAll(s.fd(), rest.data(), rest.size(), deadline)) {
        case Read::Done: break;
        case Read::TimedOut: return Fail(silent);
        default: return Fail(garbage);
    }

    X11Handshake h;
    if (status == 1) {
        h.result = Result::Accepted;
        // The descriptor moves out of Socket into a shared pointer whose deleter closes it when
        // the last copy is dropped.
        h.connection = std::shared_ptr<const int>(new int(s.Release()), [](const int* fd) {
            ::close(*fd);
            delete fd;
        });
        return h;
    }
    // Status 0 or 2 lands here; when the authority file held only the XDM kind, which was not
    // sent, Xlib might still be let in, so the outcome is left undecided.
    h.result = auth.onlyXdm ? Result::Undecided : Result::Refused;
    // A failure's reason is head[1] bytes long; for status 2 the whole rest is shown.
    const std::string reason = Printable(rest.data(), status == 0 ? head[1] : rest.size());
    h.message = "the X server refused the connection" + (reason.empty() ? std::string() : ": " + reason);
    return h;
}

}  // namespace plat
