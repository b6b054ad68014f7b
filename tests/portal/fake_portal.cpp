// The stand-in portal as a program, for tests of the real program:
//   fake_portal BUS_ADDRESS URI DELAY_MS
// answers each SaveFile with URI after DELAY_MS, prints "ready" once it owns the portal's
// name and then each request's parent window and title, and runs until it is terminated.
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "FakePortal.h"

namespace {
volatile sig_atomic_t stop = 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fake_portal BUS_ADDRESS URI DELAY_MS\n");
        return 2;
    }
    ::signal(SIGTERM, [](int) { stop = 1; });
    dbus_threads_init_default();
    portal_test::FakePortal portal(argv[1], portal_test::FakePortal::Mode::Choose, argv[2],
                                   std::chrono::milliseconds(std::atoi(argv[3])));
    std::printf("ready\n");
    std::fflush(stdout);
    std::map<std::string, std::string> last;
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto seen = portal.Seen();
        if (seen == last) continue;
        last = seen;
        std::printf("parent_window=%s\ntitle=%s\n", seen["parent_window"].c_str(), seen["title"].c_str());
        std::fflush(stdout);
    }
    return 0;
}
