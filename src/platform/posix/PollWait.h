// One wait over every descriptor a backend listens to (its display connection, a bus, a pipe)
// with a deadline: the program sleeps in one place whatever it waits for.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace plat {

class PollWait {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(short revents)>;

    // Listens to fd for events (POLLIN, POLLOUT); handler, if any, runs when it is ready.
    // Watching a descriptor again replaces its events and handler.
    void Watch(int fd, short events, Handler handler = {});
    void Unwatch(int fd);

    // Waits until a descriptor is ready or until the deadline (none: no limit), to the
    // nanosecond, then runs the handlers of the ready ones. A signal ends the wait early.
    void Wait(std::optional<Clock::time_point> until);

private:
    struct Entry {
        int fd;
        short events;
        Handler handler;
    };
    std::vector<Entry> entries_;
};

}  // namespace plat
