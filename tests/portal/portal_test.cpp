#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FakePortal.h"
#include "support/TestFiles.h"
#include "platform/portal/FileUri.h"
#include "platform/portal/PortalFileChooser.h"

extern char** environ;

using namespace plat;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Outcome = PortalFileChooser::Outcome;
using portal_test::FakePortal;

namespace {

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
        std::string path = "unchanged";
        EXPECT_EQ(FileUriToPath(c.uri, path), c.path != nullptr) << c.uri;
        EXPECT_EQ(path, c.path ? c.path : "unchanged") << c.uri;
    }
}

// A message bus of our own, for the duration of a test.
class PrivateBus {
public:
    PrivateBus() {
        const fs::path config = dir_.path() / "bus.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir_.path().string()
                              << "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>";
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string configArg = "--config-file=" + config.string();
        const std::string printArg = "--print-address=" + std::to_string(fds[1]);
        const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", printArg.c_str(), nullptr};
        if (::posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid_ = 0;
        ::close(fds[1]);
        char buf[512];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
            address_.append(buf, static_cast<std::size_t>(n));
            if (address_.find('\n') != std::string::npos) break;
        }
        ::close(fds[0]);
        if (auto nl = address_.find('\n'); nl != std::string::npos) address_.erase(nl);
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Address() const { return address_; }

private:
    testing_support::TempFolder dir_;
    pid_t pid_ = 0;
    std::string address_;
};

SaveDialogRequest BmpRequest(const std::string& fileName) {
    SaveDialogRequest r;
    r.title = "图片另存为";
    r.filters = {{"*.bmp", "*.bmp"}, {"Pictures", "*.bmp;*.dib"}};
    r.fileName = fileName;
    return r;
}

class Portal : public testing::Test {
protected:
    void SetUp() override {
        dbus_threads_init_default();
        ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
        chooser.answerTimeout = 1000ms;
    }
    // The idle callback: counts its calls, answers false from the given call on.
    std::function<bool()> Idle(int stopAt = -1) {
        return [this, stopAt] { return ++idleCalls != stopAt; };
    }

    PrivateBus bus;
    PortalFileChooser chooser{bus.Address()};
    int idleCalls = 0;
};

TEST_F(Portal, TheChosenFileComesBackAsAPathWhileTheCallersLoopKeepsRunning) {
    FakePortal portal(bus.Address(), FakePortal::Mode::Choose, "file:///tmp/a%20b/cut%E5%9B%BE", 300ms);
    std::string path;
    EXPECT_EQ(chooser.SaveFile(BmpRequest("/no/such/folder/old.bmp"), "x11:1c00005", path, Idle()), Outcome::Chosen);
    EXPECT_EQ(path, "/tmp/a b/cut\xE5\x9B\xBE");
    EXPECT_GE(idleCalls, 10) << "idle ran at least every slice of 10 ms for 300 ms";

    const auto seen = portal.Seen();
    EXPECT_EQ(seen.at("parent_window"), "x11:1c00005");
    EXPECT_EQ(seen.at("title"), "图片另存为");
    EXPECT_EQ(seen.at("modal"), "true");
    EXPECT_EQ(seen.at("filters"), "[(*.bmp,[(0,*.bmp)]),(Pictures,[(0,*.bmp),(0,*.dib)])]");
    EXPECT_EQ(seen.at("current_filter"), "(*.bmp,[(0,*.bmp)])");
    EXPECT_EQ(seen.at("current_name"), "old.bmp");
    EXPECT_EQ(seen.count("current_folder"), 0u) << "a folder that is not there is not offered";
    EXPECT_EQ(seen.count("current_file"), 0u);
}

TEST_F(Portal, ThePreviousFileIsOfferedAsItselfOrAsItsFolderAndName) {
    const testing_support::TempFolder temp;
    const fs::path& folder = temp.path();
    std::ofstream(folder / "there.bmp") << "x";
    const struct {
        std::string fileName;
        std::map<std::string, std::string> expected;  // "" for a key that must be absent
    } cases[] = {
        {(folder / "there.bmp").string(),
         {{"current_file", (folder / "there.bmp").string() + '\0'}, {"current_name", ""}, {"current_folder", ""}}},
        {(folder / "new.bmp").string(),
         {{"current_file", ""}, {"current_name", "new.bmp"}, {"current_folder", folder.string() + '\0'}}},
        {"", {{"current_file", ""}, {"current_name", ""}, {"current_folder", ""}}},
    };
    for (const auto& c : cases) {
        FakePortal portal(bus.Address(), FakePortal::Mode::Cancel);
        std::string path;
        EXPECT_EQ(chooser.SaveFile(BmpRequest(c.fileName), "", path, Idle()), Outcome::Cancelled);
        const auto seen = portal.Seen();
        for (const auto& [key, value] : c.expected) {
            if (value.empty()) EXPECT_EQ(seen.count(key), 0u) << c.fileName << " " << key;
            else EXPECT_EQ(seen.count(key) ? seen.at(key) : "(none)", value) << c.fileName << " " << key;
        }
    }
}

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
    EXPECT_EQ(PortalFileChooser("").SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
    EXPECT_EQ(PortalFileChooser("unix:path=/nonexistent/bus").SaveFile(BmpRequest(""), "", path, Idle()),
              Outcome::NoPortal);

    // Nobody owns the portal's name on this bus.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the bus says so at once";

    {
        FakePortal portal(bus.Address(), FakePortal::Mode::NoFileChooser);
        EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
    }
    {
        FakePortal portal(bus.Address(), FakePortal::Mode::NeverReply);
        chooser.answerTimeout = 300ms;
        idleCalls = 0;
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(chooser.SaveFile(BmpRequest(""), "", path, Idle()), Outcome::NoPortal);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 1000ms);
        EXPECT_GE(idleCalls, 10) << "the caller's loop ran during the wait";
        for (int i = 0; i < 200 && !portal.Closed(); ++i) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(portal.Closed()) << "a late dialog is called off";
    }
    EXPECT_EQ(path, "");
}

TEST(PortalBusAddress, FromTheEnvironmentOrTheRuntimeSocketOnly) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keep = saved ? saved : "";
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keepRuntime = savedRuntime ? savedRuntime : "";

    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/x/bus", 1);
    EXPECT_EQ(PortalFileChooser::SessionBusAddress(), "unix:path=/x/bus");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    EXPECT_EQ(PortalFileChooser::SessionBusAddress(), "");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PortalFileChooser::SessionBusAddress(), "");

    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
    if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
}

}  // namespace
