/*
 * Tests the portal file chooser and screenshot code against a dbus-daemon of their own and an
 * in-process FakePortal that owns the portal's name on it. Each Portal fixture test starts a fresh
 * bus, builds a PortalFileChooser on its address with a 1 s answer deadline, and drives SaveFile
 * or PortalScreenshot::Take with a Loop. In that Loop, idle counts calls in idleCalls and wait
 * polls the bus descriptor for at most 10 ms. The FakePortal records the options it was sent
 * (Seen) and whether the caller closed the request (Closed), and the tests check both afterwards.
 * The hung-bus tests either stop the daemon with SIGSTOP or deny it method returns by policy, to
 * show that the deadline alone bounds the wait.
 */
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "FakePortal.h"
#include "platform/clipboard/PictureEncoding.h"
#include "platform/portal/FileUri.h"
#include "platform/portal/PortalFileChooser.h"
#include "platform/portal/PortalScreenshot.h"
#include "platform/posix/PollWait.h"
#include "support/TestFiles.h"

// Passed to posix_spawnp so the spawned dbus-daemon inherits the test's environment.
extern char** environ;

using namespace plat;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Outcome = PortalFileChooser::Outcome;
using portal_test::FakePortal;

namespace {

// The table pairs each URI with the path expected from it. The cases cover the localhost host,
// percent escapes (UTF-8, %25, and %2F turning into a slash) and a scheme that is case-sensitive.
// They also cover refusals: other hosts, missing slashes, bad or truncated escapes, %00, a query
// and a fragment.
TEST(FileUri, OnlyLocalFileUrisWithValidEscapesBecomePaths) {
    const struct {
        const char* uri;
        const char* path;  // nullptr: refused
    } cases[] = {
        {"file:///home/u/cut.bmp", "/home/u/cut.bmp"},
        {"file://localhost/home/u/cut.bmp", "/home/u/cut.bmp"},
        {"file:///tmp/a%20b/%E5%9B%BE.bmp", "/tmp/a b/\xE5\x9B\xBE.bmp"},
        {"file:///tmp/100%25.bmp", "/tmp/100%.bmp"},
        {"file:///tmp/x%2Fy", "/tmp/x/y"},
        {"file://otherhost/tmp/cut.bmp", nullptr},
        {"file:/tmp/cut.bmp", nullptr},
        {"file://", nullptr},
        {"http://host/cut.bmp", nullptr},
        {"FILE:///tmp/cut.bmp", nullptr},
        {"/tmp/cut.bmp", nullptr},
        {"file:///tmp/bad%2", nullptr},
        {"file:///tmp/bad%zz", nullptr},
        {"file:///tmp/nul%00.bmp", nullptr},
        {"file:///tmp/q?x=1", nullptr},
        {"file:///tmp/f#frag", nullptr},
    };
    for (const auto& c : cases) {
        // Preset so a refused URI can be seen to leave the output string untouched.
        std::string path = "unchanged";
        EXPECT_EQ(FileUriToPath(c.uri, path), c.path != nullptr) << c.uri;
        EXPECT_EQ(path, c.path ? c.path : "unchanged") << c.uri;
    }
}

// A message bus of our own, for the duration of a test; policy adds rules to its default policy.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& policy = "") {
        const fs::path config = dir_.path() / "bus.conf";
        // The default policy lets anyone send, receive and own any name; the extra rules land
        // inside the same default policy after these allows, so a deny there narrows them. The
        // unix:dir listen address keeps the socket inside the temporary folder.
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir_.path().string()
                              << "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                              << policy << "</policy></busconfig>";
        int fds[2];
        // Without a pipe the address stays empty, which every test asserts on before going
        // further.
        if (::pipe(fds) != 0) return;
        const std::string configArg = "--config-file=" + config.string();
        // The daemon writes its address to this descriptor number, which it inherits because
        // posix_spawnp is given no file actions.
        const std::string printArg = "--print-address=" + std::to_string(fds[1]);
        // --nofork keeps the daemon as the spawned child itself, so pid_ is the process to signal
        // and reap.
        const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", printArg.c_str(), nullptr};
        // On a failed spawn the pipe's only writer is closed just below, so the read sees end of
        // file and the address stays empty.
        if (::posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid_ = 0;
        ::close(fds[1]);
        char buf[512];
        // Reading stops at the first newline rather than at end of file, because the daemon keeps
        // its copy of the write end open for as long as it runs.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
            address_.append(buf, static_cast<std::size_t>(n));
            if (address_.find('\n') != std::string::npos) break;
        }
        ::close(fds[0]);
        // Keeps only the first line, the address itself.
        if (auto nl = address_.find('\n'); nl != std::string::npos) address_.erase(nl);
    }
    // SIGCONT goes first because a test may have stopped the daemon with SIGSTOP, and a stopped
    // process does not act on SIGTERM until it is continued. waitpid then reaps it before the
    // temporary folder holding its socket is removed.
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Address() const { return address_; }
    pid_t Pid() const { return pid_; }

private:
    // Declared first, so it exists before the constructor writes the config and is destroyed only
    // after the destructor has stopped the daemon.
    testing_support::TempFolder dir_;
    pid_t pid_ = 0;
    std::string address_;
};

// The non-ASCII title checks that UTF-8 reaches the portal intact. The second filter's "a;b"
// patterns are expected to arrive as separate (0, pattern) entries, and the first filter is
// expected to come back as current_filter.
SaveDialogRequest BmpRequest(const std::string& fileName) {
    SaveDialogRequest r;
    r.title = "图片另存为";
    r.filters = {{"*.bmp", "*.bmp"}, {"Pictures", "*.bmp;*.dib"}};
    r.fileName = fileName;
    return r;
}

// Twists whose arguments callback writes the whole argument list of the portal's answer in place
// of the normal one.
portal_test::Twists Answering(std::function<void(DBusMessageIter*)> arguments) {
    portal_test::Twists t;
    t.arguments = std::move(arguments);
    return t;
}
// Another client on the bus answers first, with this URI.
portal_test::Twists Foreign(std::string uri) {
    portal_test::Twists t;
    t.foreignUri = std::move(uri);
    return t;
}
// The portal first answers on a handle other than the one it returned, with this URI.
portal_test::Twists OnWrongHandle(std::string uri) {
    portal_test::Twists t;
    t.wrongHandleUri = std::move(uri);
    return t;
}

class Portal : public testing::Test {
protected:
    void SetUp() override {
        // Threading is set up before any connection is opened. The bus and chooser members are
        // already built by then, since members are initialized before SetUp runs.
        dbus_threads_init_default();
        ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
        // A 1 s deadline keeps each test short; the tests about deadlines set their own.
        chooser.answerTimeout = 1000ms;
    }
    // The caller's loop, as a program's with a 10 ms timer: idle counts its calls and answers
    // false from the given call on; wait sleeps on the bus until the timer or the deadline.
    PortalFileChooser::Loop Idle(int stopAt = -1) {
        PortalFileChooser::Loop loop;
        // Gives false once the count reaches stopAt. With the default of -1 the count, which rises
        // from 1, never equals it, so the loop never asks to stop.
        loop.idle = [this, stopAt] { return ++idleCalls != stopAt; };
        // Wakes when the bus descriptor is readable, or after 10 ms like a program's timer,
        // whichever comes first, but never later than the caller's deadline.
        loop.wait = [](int fd, std::chrono::steady_clock::time_point until) {
            plat::PollWait poll;
            poll.Watch(fd, POLLIN);
            poll.Wait(std::min(until, std::chrono::steady_clock::now() + 10ms));
        };
        return loop;
    }

    PrivateBus bus;
    // The chooser's initializer reads bus.Address(), which works only because bus is declared, and
    // so constructed, before it.
    PortalFileChooser chooser{bus.Address()};
    int idleCalls = 0;
};

TEST_F(Portal, TheChosenFileComesBackAsAPathWhileTheCallersLoopKeepsRunning) {
    // The answer comes after 300 ms, with a URI whose escapes must be decoded into a space and
    // UTF-8 bytes.
    FakePortal portal(bus.Address(), FakePortal::Mode::Choose, "file:///tmp/a%20b/cut%E5%9B%BE", 300ms);
    std::string path;
    // The old file's folder does not exist, so only its name is expected to be offered.
    EXPECT_EQ(chooser.SaveFile(BmpRequest("/no/such/folder/old.bmp"), "x11:1c00005", path, Idle()), Outcome::Chosen);
    EXPECT_EQ(path, "/tmp/a b/cut\xE5\x9B\xBE");
    // 300 ms at 10 ms beats gives about 30 calls; asking for 10 leaves room for a slow machine.
    EXPECT_GE(idleCalls, 10) << "the caller's loop ran at every beat of its timer for 300 ms";

    const auto seen = portal.Seen();
    EXPECT_EQ(seen.at("parent_window"), "x11:1c00005");
    EXPECT_EQ(seen.at("title"), "图片另存为");
    EXPECT_EQ(seen.at("modal"), "true");
    // Each filter is a name with a list of (type, pattern) pairs, where 0 marks a glob pattern.
    EXPECT_EQ(seen.at("filters"), "[(*.bmp,[(0,*.bmp)]),(Pictures,[(0,*.bmp),(0,*.dib)])]");
    EXPECT_EQ(seen.at("current_filter"), "(*.bmp,[(0,*.bmp)])");
    EXPECT_EQ(seen.at("current_name"), "old.bmp");
    EXPECT_EQ(seen.count("current_folder"), 0u) << "a folder that is not there is not offered";
    EXPECT_EQ(seen.count("current_file"), 0u);
}

TEST_F(Portal, ThePreviousFileIsOfferedAsItselfOrAsItsNameInTheRequestsFolderOrItsOwn) {
    // Each case fixes which of current_file, current_name and current_folder the request may
    // carry. An existing file goes as current_file alone, and a new file goes as its name plus the
    // request's folder or else its own. A folder that is missing is never sent. Paths carry a
    // trailing NUL, as the byte-string options hold them.
    const testing_support::TempFolder temp;
    const fs::path& folder = temp.path();
    const fs::path pictures = folder / "Pictures";
    fs::create_directory(pictures);
    std::ofstream(folder / "there.bmp") << "x";
    const struct {
        std::string fileName, folder;
        std::map<std::string, std::string> expected;  // "" for a key that must be absent
    } cases[] = {
        {(folder / "there.bmp").string(),
         "",
         {{"current_file", (folder / "there.bmp").string() + '\0'}, {"current_name", ""}, {"current_folder", ""}}},
        {(folder / "there.bmp").string(),
         pictures.string(),
         {{"current_file", (folder / "there.bmp").string() + '\0'}, {"current_folder", ""}}},
        {(folder / "new.bmp").string(),
         "",
         {{"current_file", ""}, {"current_name", "new.bmp"}, {"current_folder", folder.string() + '\0'}}},
        {(folder / "new.bmp").string(),
         pictures.string(),
         {{"current_name", "new.bmp"}, {"current_folder", pictures.string() + '\0'}}},
        {"",
         pictures.string(),
         {{"current_file", ""}, {"current_name", ""}, {"current_folder", pictures.string() + '\0'}}},
        {"", (folder / "gone").string(), {{"current_folder", ""}}},
        {"", "", {{"current_file", ""}, {"current_name", ""}, {"current_folder", ""}}},
    };
    for (const auto& c : cases) {
        // A portal that cancels at once ends each case quickly; each case gets a fresh portal, so
        // Seen holds only that case's request.
        FakePortal portal(bus.Address(), FakePortal::Mode::Cancel);
        std::string path;
        SaveDialogRequest request = BmpRequest(c.fileName);
        request.folder = c.folder;
        EXPECT_EQ(chooser.SaveFile(request, "", path, Idle()), Outcome::Cancelled);
        const auto seen = portal.Seen();
        for (const auto& [key, value] : c.expected) {
            // An empty expected value means the key must be absent, not present and empty.
            if (value.empty())
                EXPECT_EQ(seen.count(key), 0u) << c.fileName << " in " << c.folder << ": " << key;
            else
                EXPECT_EQ(seen.count(key) ? seen.at(key) : "(none)", value)
                    << c.fileName << " in " << c.folder << ": " << key;
        }
    }
}

// A cancel, a remote URI and a file URI on another host must all end as Cancelled with the output
// untouched.
TEST_F(Portal, CancelAndAnswersThatAreNoLocalFileChooseNothing) {
    const struct {
        FakePortal::Mode mode;
        const char* uri;
    } cases[] = {
        {FakePortal::Mode::Cancel, ""},
        {FakePortal::Mode::Choose, "https://example.com/cut.bmp"},
        {FakePortal::Mode::Choose, "file://elsewhere/cut.bmp"},
    };
    for (const auto& c : cases) {
        FakePortal portal(bus.Address(), c.mode, c.uri);
        std::string path = "unchanged";
        EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::Cancelled) << c.uri;
        EXPECT_EQ(path, "unchanged");
    }
}

// Response arguments that are not (ua{sv}) with "uris" as as: each a cancelled dialog.
TEST_F(Portal, AResponseThatDoesNotParseIsACancelledDialog) {
    using Write = std::function<void(DBusMessageIter*)>;
    // Writes only the response code 0, the first half of a well-formed (ua{sv}) answer.
    const auto code0 = [](DBusMessageIter* args) {
        const dbus_uint32_t code = 0;
        dbus_message_iter_append_basic(args, DBUS_TYPE_UINT32, &code);
    };
    // A result dictionary of the given entry signature holding one entry that write fills.
    const auto results = [code0](const char* entrySignature, Write write) {
        return [=](DBusMessageIter* args) {
            code0(args);
            DBusMessageIter dict, entry;
            dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, entrySignature, &dict);
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            write(&entry);
            dbus_message_iter_close_container(&dict, &entry);
            dbus_message_iter_close_container(args, &dict);
        };
    };
    // A URI that would be accepted if any of the malformed answers below were parsed leniently.
    const char* uri = "file:///tmp/portal-test-victim.bmp";
    const auto string = [](DBusMessageIter* it, const char* s) {
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
    };
    // "uris" holding a value of the given signature that write fills.
    const auto uris = [&](const char* signature, Write write) {
        return results("{sv}", [=](DBusMessageIter* entry) {
            string(entry, "uris");
            DBusMessageIter variant;
            dbus_message_iter_open_container(entry, DBUS_TYPE_VARIANT, signature, &variant);
            write(&variant);
            dbus_message_iter_close_container(entry, &variant);
        });
    };
    // Each case breaks one part of the expected shape: the arguments missing, a wrong code type, a
    // wrong dictionary signature, "uris" of the wrong type or empty, or a trailing extra argument.
    const struct {
        const char* what;
        Write arguments;
    } cases[] = {
        {"no arguments", [](DBusMessageIter*) {}},
        {"only the code", code0},
        {"a string for the code",
         [&](DBusMessageIter* args) {
             // A string where the uint32 code belongs, followed by an empty but valid results
             // dictionary.
             string(args, "0");
             DBusMessageIter dict;
             dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict);
             dbus_message_iter_close_container(args, &dict);
         }},
        {"a{is}", results("{is}",
                          [&](DBusMessageIter* e) {
                              const dbus_int32_t key = 7;
                              dbus_message_iter_append_basic(e, DBUS_TYPE_INT32, &key);
                              string(e, uri);
                          })},
        {"a{xs}", results("{xs}",
                          [&](DBusMessageIter* e) {
                              const dbus_int64_t key = 7;
                              dbus_message_iter_append_basic(e, DBUS_TYPE_INT64, &key);
                              string(e, uri);
                          })},
        {"a{ss}", results("{ss}",
                          [&](DBusMessageIter* e) {
                              string(e, "uris");
                              string(e, uri);
                          })},
        {"uris as one string", uris("s", [&](DBusMessageIter* v) { string(v, uri); })},
        {"uris as numbers", uris("ai",
                                 [](DBusMessageIter* v) {
                                     DBusMessageIter list;
                                     dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "i", &list);
                                     const dbus_int32_t n = 1;
                                     dbus_message_iter_append_basic(&list, DBUS_TYPE_INT32, &n);
                                     dbus_message_iter_close_container(v, &list);
                                 })},
        {"no uris at all", uris("as",
                                [](DBusMessageIter* v) {
                                    DBusMessageIter list;
                                    dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "s", &list);
                                    dbus_message_iter_close_container(v, &list);
                                })},
        {"an extra argument",
         [&](DBusMessageIter* args) {
             // A fully valid answer followed by one more argument, so only the argument count is
             // wrong.
             uris("as", [&](DBusMessageIter* v) {
                 DBusMessageIter list;
                 dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "s", &list);
                 string(&list, uri);
                 dbus_message_iter_close_container(v, &list);
             })(args);
             string(args, "more");
         }},
    };
    for (const auto& c : cases) {
        // The callback writes the whole answer, so the URI given to the portal is left empty and
        // the delay is zero.
        FakePortal portal(bus.Address(), FakePortal::Mode::Choose, "", 0ms, Answering(c.arguments));
        std::string path = "unchanged";
        EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::Cancelled) << c.what;
        EXPECT_EQ(path, "unchanged") << c.what;
    }
}

TEST_F(Portal, OnlyThePortalsAnswerOnTheHandleItReturnedCounts) {
    const struct {
        const char* what;
        portal_test::Twists twists;
    } cases[] = {
        {"another client answers first, to us and to everyone", Foreign("file:///tmp/victim-foreign")},
        {"the portal answers first on the handle it did not return", OnWrongHandle("file:///tmp/victim-handle")},
    };
    for (const auto& c : cases) {
        // The real answer, with /tmp/chosen, comes after 300 ms, well after the false answer, so a
        // wait that takes the first answer would return the victim path instead.
        FakePortal portal(bus.Address(), FakePortal::Mode::Choose, "file:///tmp/chosen", 300ms, c.twists);
        std::string path;
        EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::Chosen) << c.what;
        EXPECT_EQ(path, "/tmp/chosen") << c.what;
    }
    // With no answer from the portal, the other client's is not taken either.
    FakePortal portal(bus.Address(), FakePortal::Mode::WaitForClose, "", 0ms, Foreign("file:///tmp/victim"));
    std::string path = "unchanged";
    // The counter must restart because Idle(50) tests for equality. After the two 300 ms cases it
    // already holds about 60, so it would never equal 50 again and the wait would run to its
    // deadline.
    idleCalls = 0;
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle(50)), Outcome::Cancelled);
    EXPECT_EQ(path, "unchanged");
}

// Three requests must each use a token of at least 32 characters that does not contain the process
// ID, and no two tokens may be alike.
TEST_F(Portal, HandleTokensCannotBeGuessed) {
    std::set<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        FakePortal portal(bus.Address(), FakePortal::Mode::Cancel);
        std::string path;
        chooser.SaveFile(BmpRequest(""), "", path, Idle());
        const std::string token = portal.Seen()["handle_token"];
        EXPECT_GE(token.size(), 32u) << token;
        EXPECT_EQ(token.find(std::to_string(::getpid())), std::string::npos) << token;
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 3u);
}

// With Idle(20) the 20th idle call returns false, so the wait ends after exactly 20 calls. The
// test then allows up to 200 × 5 ms = 1 s for the close to reach the portal.
TEST_F(Portal, WhenTheProgramEndsMeanwhileTheDialogIsClosed) {
    FakePortal portal(bus.Address(), FakePortal::Mode::WaitForClose);
    std::string path;
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle(20)), Outcome::Cancelled);
    EXPECT_EQ(idleCalls, 20);
    for (int i = 0; i < 200 && !portal.Closed(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(portal.Closed());
}

TEST_F(Portal, NoBusNoPortalOrOneThatDoesNotAnswerInTimeMeansNoPortal) {
    std::string path;
    // An empty address and a socket that does not exist both fail before anything is sent.
    EXPECT_EQ(PortalFileChooser("").SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
    EXPECT_EQ(PortalFileChooser("unix:path=/nonexistent/bus").SaveFile(BmpRequest(""), "", path, Idle()),
              Outcome::NoPortal);

    // Nobody owns the portal's name on this bus.
    auto start = std::chrono::steady_clock::now();
    // With no owner of the name, the bus itself refuses the call, so the answer comes long before
    // the 1 s deadline.
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the bus says so at once";

    {
        FakePortal portal(bus.Address(), FakePortal::Mode::NoFileChooser);
        EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
    }
    {
        // The portal never replies to the call itself. The 300 ms deadline must bound the wait
        // both ways: at least 300 ms, and under 1 s.
        FakePortal portal(bus.Address(), FakePortal::Mode::NeverReply);
        chooser.answerTimeout = 300ms;
        // Restarted so the 10 calls counted below belong to this wait alone.
        idleCalls = 0;
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 1000ms);
        EXPECT_GE(idleCalls, 10) << "the caller's loop ran during the wait";
        for (int i = 0; i < 200 && !portal.Closed(); ++i) std::this_thread::sleep_for(5ms);
        // On a loaded machine the bus may not have registered us before the deadline: then
        // nothing was asked, and there is no dialog to call off.
        if (!portal.Seen().empty()) {
            // Once the deadline has passed, a request the portal did receive must be closed.
            EXPECT_TRUE(portal.Closed()) << "a late dialog is called off";
        }
    }
    // Nothing set the path in any of these cases, so it is still the empty string it was declared
    // with.
    EXPECT_EQ(path, "");
}

TEST_F(Portal, APortalThatLeavesTheBusOrLetsGoOfItsNameEndsTheWaitAsNoPortal) {
    // It accepted the call and never answers; at the 20th turn of the caller's loop it goes.
    std::optional<FakePortal> portal;
    // Held in an optional so the portal can be destroyed, and its name released, from inside the
    // caller's loop.
    portal.emplace(bus.Address(), FakePortal::Mode::WaitForClose);
    PortalFileChooser::Loop loop = Idle();
    const auto idle = loop.idle;
    loop.idle = [&] {
        // The counter is checked before idle() increments it, so the reset happens on the 21st
        // call.
        if (idleCalls == 20) portal.reset();
        return idle();
    };
    std::string path = "unchanged";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, loop), Outcome::NoPortal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "well before the answer's deadline";
    EXPECT_GT(idleCalls, 20);
    // Fewer than 60 calls means the wait ended within about 40 beats of the name losing its owner,
    // not at the 1 s deadline.
    EXPECT_LT(idleCalls, 60) << "the wait ended once the name had no owner";
    EXPECT_EQ(path, "unchanged");
}

// A bus that never answers at all: everything before the portal's acceptance, registering
// included, counts against the deadline, and the caller's loop runs all the while.
TEST(PortalHungBus, AStoppedBusCostsTheDeadlineOnlyAndTheCallersLoopRuns) {
    dbus_threads_init_default();
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    // The daemon stays stopped for the whole test; the PrivateBus destructor continues it before
    // terminating it.
    ASSERT_EQ(::kill(bus.Pid(), SIGSTOP), 0);
    PortalFileChooser chooser(bus.Address());
    chooser.answerTimeout = 400ms;
    int idleCalls = 0;
    PortalFileChooser::Loop loop;
    // Always true, since the count is positive once incremented, so only the deadline can end this
    // first wait.
    loop.idle = [&] { return ++idleCalls > 0; };
    loop.wait = [](int fd, std::chrono::steady_clock::time_point until) {
        plat::PollWait poll;
        poll.Watch(fd, POLLIN);
        poll.Wait(std::min(until, std::chrono::steady_clock::now() + 10ms));
    };
    std::string path;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, loop), Outcome::NoPortal);
    const auto took = std::chrono::steady_clock::now() - start;
    // At least the full 400 ms, and not much more, even though every step on the bus hangs.
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_GE(idleCalls, 10) << "the caller's loop ran while the bus hung";

    // The user gives up meanwhile: that ends it at once.
    idleCalls = 0;
    chooser.answerTimeout = 5000ms;
    // False on the 5th call. The second wait must end as Cancelled at once, far inside its 5000 ms
    // deadline.
    loop.idle = [&] { return ++idleCalls < 5; };
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, loop), Outcome::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 1000ms);
}

TEST(PortalHungBus, ABusWhosePolicyBlocksItsRepliesCostsTheDeadlineOnly) {
    dbus_threads_init_default();
    // Denying method returns that answer a requested reply blocks the answer to Hello as well, so
    // the connection never finishes registering.
    PrivateBus bus("<deny receive_type=\"method_return\" receive_requested_reply=\"true\"/>");  // Hello's answer too
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    PortalFileChooser chooser(bus.Address());
    chooser.answerTimeout = 500ms;
    PortalFileChooser::Loop loop;
    loop.idle = [] { return true; };
    // Unlike the fixture's loop, this wait has no 10 ms cap and sleeps until the deadline unless
    // the bus descriptor becomes readable.
    loop.wait = [](int fd, std::chrono::steady_clock::time_point until) {
        plat::PollWait poll;
        poll.Watch(fd, POLLIN);
        poll.Wait(until);
    };
    std::string path = "unchanged";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, loop), Outcome::NoPortal);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 500ms) << "the bus did block the answer";
    EXPECT_LT(took, 1500ms);
    EXPECT_EQ(path, "unchanged");
}

TEST(PortalBusAddress, FromTheEnvironmentOrTheRuntimeSocketOnly) {
    // Copied into strings because setenv and unsetenv may overwrite the memory getenv returned.
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keep = saved ? saved : "";
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keepRuntime = savedRuntime ? savedRuntime : "";

    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/x/bus", 1);
    EXPECT_EQ(PortalFileChooser::SessionBusAddress(), "unix:path=/x/bus");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    // A runtime folder with no bus socket in it yields no address.
    EXPECT_EQ(PortalFileChooser::SessionBusAddress(), "");
    ::unsetenv("XDG_RUNTIME_DIR");
    // With neither variable set, nothing else is consulted and the address is empty.
    EXPECT_EQ(PortalFileChooser::SessionBusAddress(), "");

    // Only variables that were set before are restored. Those that were unset stay unset, as the
    // calls above left them.
    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
    if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
}

// ---- the screenshot ----------------------------------------------------------------------

std::string FileUri(const std::string& path) { return "file://" + path; }

// Writes the bytes unchanged, in binary mode, to a file created or truncated at path.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each pixel of the 7 × 5 picture is its index times 0x030507. Every value is distinct, from 0 to
// 34 × 0x030507, so a decode that moves or mixes pixels fails the comparison.
PixelBuffer Screen() {
    PixelBuffer p(7, 5, 0);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint32_t>(i * 0x030507);
    return p;
}

TEST_F(Portal, AScreenshotIsReadFromThePortalsFileWhichIsThenRemoved) {
    testing_support::TempFolder folder;
    const std::string file = folder / "Screenshot.png";
    WriteBytes(file, EncodePng(Screen()));
    // The portal answers after 200 ms with the URI of a PNG written just now, so the file is newer
    // than the request.
    FakePortal portal(bus.Address(), FakePortal::Mode::Choose, FileUri(file), 200ms);
    std::string error;
    const PixelBuffer picture = PortalScreenshot(bus.Address()).Take(Idle(), error);
    EXPECT_EQ(picture.pixels, Screen().pixels);
    EXPECT_EQ(picture.width, 7);
    EXPECT_EQ(error, "");
    // 200 ms at 10 ms beats gives about 20 calls; 5 leaves slack.
    EXPECT_GE(idleCalls, 5) << "the caller's loop ran meanwhile";
    EXPECT_FALSE(fs::exists(file)) << "no picture of the screen is left on disk";
    const auto seen = portal.Seen();
    // A screenshot is expected to be asked for without any dialog and without a parent window.
    EXPECT_EQ(seen.at("interactive"), "false");
    EXPECT_EQ(seen.at("parent_window"), "");
}

// Whatever the portal's answer names, the picture is read only from a regular PNG file, and
// nothing that was there before the request is removed.
TEST_F(Portal, AScreenshotAnswerThatNamesNoFreshPngFileGivesNoPictureAndRemovesNothing) {
    testing_support::TempFolder folder;
    const struct {
        const char* what;
        std::function<std::string()> make;  // the URI answered
        bool stays;                         // what the URI names is still there afterwards
    } cases[] = {
        {"a FIFO",
         [&] {
             ::mkfifo((folder / "fifo").c_str(), 0600);
             return FileUri(folder / "fifo");
         },
         true},
        {"a link to /dev/zero",
         [&] {
             // A link to an endless device, which must be refused without following it into a
             // read.
             fs::create_symlink("/dev/zero", folder / "zero");
             return FileUri(folder / "zero");
         },
         true},
        {"a folder", [&] { return FileUri(folder.path().string()); }, true},
        {"no file", [&] { return FileUri(folder / "missing.png"); }, false},
        {"a file that is no PNG",
         [&] {
             std::ofstream(folder / "text.png") << "hello";
             return FileUri(folder / "text.png");
         },
         false},
        {"a remote URI", [&] { return std::string("https://example.org/shot.png"); }, false},
        {"no URI at all", [&] { return std::string(); }, false},
    };
    for (const auto& c : cases) {
        const std::string uri = c.make();
        FakePortal portal(bus.Address(), FakePortal::Mode::Choose, uri);
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(PortalScreenshot(bus.Address()).Take(Idle(), error).pixels.empty()) << c.what;
        // Each refusal must come at once, not after a blocking read or the answer's deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.what << ": no wait on it";
        EXPECT_NE(error, "") << c.what;
        if (c.stays) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(uri.substr(7)))) << c.what;
        }
    }

    // A picture file that was there before the request is read, but it is not the portal's to give away.
    const std::string old = folder / "old.png";
    WriteBytes(old, EncodePng(Screen()));
    // Backdated by an hour so the file predates the request. It is still read, but it must not be
    // removed.
    fs::last_write_time(old, fs::last_write_time(old) - 1h);
    FakePortal portal(bus.Address(), FakePortal::Mode::Choose, FileUri(old));
    std::string error;
    EXPECT_EQ(PortalScreenshot(bus.Address()).Take(Idle(), error).pixels, Screen().pixels);
    EXPECT_TRUE(fs::exists(old));
}

TEST_F(Portal, AScreenshotRefusedOrNeverAnsweredEndsWithWhy) {
    std::string error;
    // With no bus address there is no portal to ask, and the error names that.
    EXPECT_TRUE(PortalScreenshot("").Take(Idle(), error).pixels.empty());
    EXPECT_EQ(error, "no desktop portal takes screenshots");
    {
        FakePortal portal(bus.Address(), FakePortal::Mode::Cancel);
        EXPECT_TRUE(PortalScreenshot(bus.Address()).Take(Idle(), error).pixels.empty());
        EXPECT_EQ(error, "the desktop portal took no screenshot");
    }
    {
        // Taken on, then silent: the answer's deadline ends it, and the request is called off.
        FakePortal portal(bus.Address(), FakePortal::Mode::WaitForClose);
        PortalScreenshot shot(bus.Address());
        shot.answerTimeout = 300ms;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(shot.Take(Idle(), error).pixels.empty());
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        EXPECT_EQ(error, "the desktop portal took no screenshot");
        for (int i = 0; i < 200 && !portal.Closed(); ++i) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(portal.Closed());
    }
}

}  // namespace
