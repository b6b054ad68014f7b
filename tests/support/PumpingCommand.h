// Runs a shell command while the program's side goes on taking messages: the command may need
// answers from us (a clipboard read asks the owner), so waiting for it without pumping would hang.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace testing_support {

// pumpOnce takes and handles what is ready. Returns the command's stdout; its exit code goes
// to code. A command that runs longer than 15 s is killed and fails the test.
inline std::string RunPumping(const std::string& cmd, const std::function<void()>& pumpOnce, int* code = nullptr) {
    const std::string out = testing::TempDir() + "pumping_" + std::to_string(getpid()) + ".out";
    const std::string full = cmd + " >" + out;
    const char* argv[] = {"sh", "-c", full.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        pumpOnce();
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "timed out: " << cmd;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    std::remove(out.c_str());
    return ss.str();
}

}  // namespace testing_support
