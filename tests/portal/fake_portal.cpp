// The stand-in portal as a program, for tests of the real program:
//   fake_portal BUS_ADDRESS URI DELAY_MS [malformed | foreign=URI2 | silent]
// answers each SaveFile with URI after DELAY_MS, prints "ready" once it owns the portal's
// name and then each request's parent window and title, and runs until it is terminated.
// malformed: the answer's results are a{is} instead of a{sv}; foreign=URI2: another client
// answers first with URI2; silent: it accepts each call and never answers, and prints
// "closed" when the caller closes the request.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FakePortal.h"

namespace {
volatile sig_atomic_t stop = 0;
}

int main(int argc, char** argv) {
    const std::string twist = argc == 5 ? argv[4] : "";
    portal_test::Twists twists;
    if (twist == "malformed") {
        const std::string uri = argv[2];
        twists.arguments = [uri](DBusMessageIter* args) {
            const dbus_uint32_t code = 0;
            dbus_message_iter_append_basic(args, DBUS_TYPE_UINT32, &code);
            DBusMessageIter dict, entry;
            dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{is}", &dict);
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            const dbus_int32_t key = 1;
            const char* value = uri.c_str();
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &key);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &value);
            dbus_message_iter_close_container(&dict, &entry);
            dbus_message_iter_close_container(args, &dict);
        };
    } else if (twist.starts_with("foreign=")) {
        twists.foreignUri = twist.substr(8);
    }
    const bool silent = twist == "silent";
    if ((argc != 4 && argc != 5) || (!twist.empty() && !silent && !twists.arguments && twists.foreignUri.empty())) {
        std::fprintf(stderr, "usage: fake_portal BUS_ADDRESS URI DELAY_MS [malformed | foreign=URI2 | silent]\n");
        return 2;
    }
    ::signal(SIGTERM, [](int) { stop = 1; });
    dbus_threads_init_default();
    using Mode = portal_test::FakePortal::Mode;
    portal_test::FakePortal portal(argv[1], silent ? Mode::WaitForClose : Mode::Choose, argv[2],
                                   std::chrono::milliseconds(std::atoi(argv[3])), twists);
    std::printf("ready\n");
    std::fflush(stdout);
    std::map<std::string, std::string> last;
    bool closed = false;
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (portal.Closed() != closed && (closed = portal.Closed())) {
            std::printf("closed\n");
            std::fflush(stdout);
        }
        auto seen = portal.Seen();
        if (seen == last) continue;
        last = seen;
        std::printf("parent_window=%s\ntitle=%s\n", seen["parent_window"].c_str(), seen["title"].c_str());
        std::fflush(stdout);
    }
    return 0;
}
