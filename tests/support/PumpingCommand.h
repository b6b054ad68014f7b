// A shell command run from a test while the desktop goes on taking messages (POSIX).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/PumpUntil.h"
#include "support/TestFiles.h"

extern char** environ;

namespace testing_support {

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
    if (!PumpUntil(
            p, [&] { return waitpid(pid, &status, WNOHANG) != 0; }, 15000, into)) {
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
