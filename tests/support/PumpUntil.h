// Pumping a desktop from a test: every ready message is taken and handled until a condition
// holds or a time in the desktop's own clock has passed. Between rounds the test waits as
// `wait` says; by default a little real time, for a desktop that runs on its own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "support/TestFiles.h"

extern char** environ;

namespace testing_support {

// Takes one message if one is ready and handles it. A paint that the window procedure left
// unhandled is validated afterwards, as a procedure without a handler would, so that it does
// not come again and again.
inline bool TakeMessage(plat::Platform& p, plat::TMsg& m) {
    if (!p.PeekMessage(m)) return false;
    p.TranslateMessage(m);
    p.DispatchMessage(m);
    if (m.message == plat::WM_PAINT) p.BeginPaint(m.hwnd);
    return true;
}

// True once done() holds; false when ms have passed first. Each message taken goes to seen.
inline bool PumpUntil(
    plat::Platform& p, const std::function<bool()>& done, std::uint64_t ms,
    const std::function<void(const plat::TMsg&)>& seen = {},
    const std::function<void()>& wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }) {
    const std::uint64_t until = p.TickCount() + ms;
    for (;;) {
        plat::TMsg m;
        while (!done() && TakeMessage(p, m))
            if (seen) seen(m);
        if (done()) return true;
        if (p.TickCount() >= until) return false;
        wait();
    }
}

// Runs a shell command while p goes on taking messages: the command may need answers from us
// (a clipboard read asks the owner), so waiting for it without pumping would hang. Returns its
// stdout; its exit code goes to code, the messages taken meanwhile to seen. A command that
// runs longer than 15 s is killed and fails the test.
inline std::string RunPumping(plat::Platform& p, const std::string& cmd, std::vector<plat::TMsg>* seen = nullptr,
                              int* code = nullptr) {
    static const TempFolder folder;
    const std::string out = folder / "pumped.out";
    const std::string full = cmd + " >" + out;
    const char* argv[] = {"sh", "-c", full.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        ADD_FAILURE() << "cannot start: " << cmd;
        return {};
    }
    int status = 0;
    const auto into = [seen](const plat::TMsg& m) {
        if (seen) seen->push_back(m);
    };
    if (!PumpUntil(p, [&] { return waitpid(pid, &status, WNOHANG) != 0; }, 15000, into)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "timed out: " << cmd;
    }
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(out.c_str());
    return text.str();
}

}  // namespace testing_support
