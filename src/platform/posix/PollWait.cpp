#include "platform/posix/PollWait.h"

#include <poll.h>

#include <algorithm>
#include <ctime>

namespace plat {

void PollWait::Watch(int fd, short events, Handler handler) {
    Unwatch(fd);
    entries_.push_back({fd, events, std::move(handler)});
}

void PollWait::Unwatch(int fd) {
    std::erase_if(entries_, [fd](const Entry& e) { return e.fd == fd; });
}

void PollWait::Wait(std::optional<Clock::time_point> until) {
    timespec timeout{}, *wait = nullptr;
    if (until) {
        // In whole milliseconds a timer would wake up to one late.
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*until - Clock::now()).count();
        const long long ns = std::clamp<long long>(left, 0, 24LL * 3600 * 1000000000);
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        wait = &timeout;
    }
    std::vector<pollfd> fds;
    fds.reserve(entries_.size());
    for (const Entry& e : entries_) fds.push_back({e.fd, e.events, 0});
    if (ppoll(fds.data(), fds.size(), wait, nullptr) <= 0) return;
    // A handler may watch or unwatch: run from a copy of who was ready.
    std::vector<std::pair<Handler, short>> ready;
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents && entries_[i].handler) ready.emplace_back(entries_[i].handler, fds[i].revents);
    for (auto& [handler, revents] : ready) handler(revents);
}

}  // namespace plat
