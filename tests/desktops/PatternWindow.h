// The test pattern on screen: pattern_surface ($PATTERN_SURFACE) started as a child, shown
// before the constructor returns, swapped for its inverse by Swap(), stopped with the object.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace desktops {

class PatternWindow {
public:
    PatternWindow() {
        const char* program = std::getenv("PATTERN_SURFACE");
        int out[2];
        if (!program || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            execl(program, program, nullptr);
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        shown_ = Said("ready");
    }
    ~PatternWindow() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    bool Shown() const { return shown_; }
    bool Inverted() const { return inverted_; }
    // Shows the other pattern; true once the compositor has it.
    bool Swap() {
        if (pid_ <= 0 || kill(pid_, SIGUSR1) != 0) return false;
        inverted_ = !inverted_;
        return Said("swapped");
    }

private:
    // True once the window prints a line starting with word, within 30 seconds.
    bool Said(const std::string& word) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto at = line_.find('\n');
            if (at != std::string::npos) {
                const std::string got = line_.substr(0, at);
                line_.erase(0, at + 1);
                if (got.rfind(word, 0) == 0) return true;
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) return false;
            char buf[256];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            line_.append(buf, std::size_t(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool shown_ = false;
    bool inverted_ = false;
    std::string line_;
};

}  // namespace desktops
