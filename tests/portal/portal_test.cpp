#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/portal/FileUri.h"
#include "platform/portal/PortalFileChooser.h"

extern char** environ;

using namespace plat;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Outcome = PortalFileChooser::Outcome;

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
        char dir[] = "/tmp/portal-test-XXXXXX";
        dir_ = ::mkdtemp(dir);
        const fs::path config = dir_ / "bus.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir_.string()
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
        fs::remove_all(dir_);
    }
    const std::string& Address() const { return address_; }

private:
    fs::path dir_;
    pid_t pid_ = 0;
    std::string address_;
};

// The D-Bus value at it as text: strings as they are, byte arrays as their bytes,
// containers as [..] and (..).
std::string Text(DBusMessageIter* it) {
    const int type = dbus_message_iter_get_arg_type(it);
    if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(it, &s);
        return s;
    }
    if (type == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(it, &b);
        return b ? "true" : "false";
    }
    if (type == DBUS_TYPE_UINT32) {
        dbus_uint32_t u = 0;
        dbus_message_iter_get_basic(it, &u);
        return std::to_string(u);
    }
    DBusMessageIter inner;
    if (type == DBUS_TYPE_ARRAY && dbus_message_iter_get_element_type(it) == DBUS_TYPE_BYTE) {
        dbus_message_iter_recurse(it, &inner);
        const unsigned char* bytes = nullptr;
        int n = 0;
        dbus_message_iter_get_fixed_array(&inner, &bytes, &n);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    }
    if (type == DBUS_TYPE_ARRAY || type == DBUS_TYPE_STRUCT || type == DBUS_TYPE_VARIANT) {
        std::string out = type == DBUS_TYPE_ARRAY ? "[" : type == DBUS_TYPE_STRUCT ? "(" : "";
        dbus_message_iter_recurse(it, &inner);
        for (bool first = true; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID;
             dbus_message_iter_next(&inner), first = false)
            out += (first ? "" : ",") + Text(&inner);
        return out + (type == DBUS_TYPE_ARRAY ? "]" : type == DBUS_TYPE_STRUCT ? ")" : "");
    }
    return "?";
}

// Stands in for the portal on the private bus, in a thread of its own.
class FakePortal {
public:
    enum class Mode { Choose, Cancel, NeverReply, WaitForClose, NoFileChooser };

    FakePortal(const std::string& address, Mode mode, std::string uri = "", std::chrono::milliseconds delay = 0ms)
        : mode_(mode), uri_(std::move(uri)), delay_(delay) {
        DBusError err;
        dbus_error_init(&err);
        c_ = dbus_connection_open_private(address.c_str(), &err);
        if (c_ && dbus_bus_register(c_, &err))
            dbus_bus_request_name(c_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
        dbus_error_free(&err);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakePortal() {
        stop_ = true;
        thread_.join();
        if (c_) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
        }
    }

    std::map<std::string, std::string> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    bool Closed() const { return closed_; }

private:
    void Run() {
        std::string handle;
        bool answering = false;
        auto answerAt = std::chrono::steady_clock::now();
        while (!stop_ && c_) {
            dbus_connection_read_write(c_, 5);
            while (DBusMessage* m = dbus_connection_pop_message(c_)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "SaveFile"))
                    handle = SaveFile(m, answering, answerAt);
                else if (dbus_message_is_method_call(m, "org.freedesktop.portal.Request", "Close") &&
                         handle == dbus_message_get_path(m))
                    closed_ = true;
                dbus_message_unref(m);
            }
            if (answering && std::chrono::steady_clock::now() >= answerAt) {
                answering = false;
                Respond(handle);
            }
        }
    }

    std::string SaveFile(DBusMessage* m, bool& answering, std::chrono::steady_clock::time_point& answerAt) {
        DBusMessageIter args, dict;
        dbus_message_iter_init(m, &args);
        std::map<std::string, std::string> seen;
        seen["parent_window"] = Text(&args);
        dbus_message_iter_next(&args);
        seen["title"] = Text(&args);
        dbus_message_iter_next(&args);
        for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) != DBUS_TYPE_INVALID;
             dbus_message_iter_next(&dict)) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&dict, &entry);
            const std::string key = Text(&entry);
            dbus_message_iter_next(&entry);
            seen[key] = Text(&entry);
        }
        {
            std::lock_guard lock(mutex_);
            seen_ = seen;
        }
        std::string sender = dbus_message_get_sender(m) + 1;
        for (char& ch : sender)
            if (ch == '.') ch = '_';
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + seen["handle_token"];
        if (mode_ == Mode::NeverReply) return handle;
        if (mode_ == Mode::NoFileChooser) {
            DBusMessage* e = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "No such interface");
            dbus_connection_send(c_, e, nullptr);
            dbus_message_unref(e);
            return {};
        }
        DBusMessage* reply = dbus_message_new_method_return(m);
        const char* path = handle.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
        dbus_connection_send(c_, reply, nullptr);
        dbus_message_unref(reply);
        answering = mode_ != Mode::WaitForClose;
        answerAt = std::chrono::steady_clock::now() + delay_;
        return handle;
    }

    void Respond(const std::string& handle) {
        DBusMessage* s = dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
        DBusMessageIter args, dict, entry, variant, uris;
        dbus_message_iter_init_append(s, &args);
        const dbus_uint32_t code = mode_ == Mode::Cancel ? 1 : 0;
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        if (mode_ == Mode::Choose) {
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            const char* key = "uris";
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
            const char* uri = uri_.c_str();
            dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
            dbus_message_iter_close_container(&variant, &uris);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&args, &dict);
        dbus_connection_send(c_, s, nullptr);
        dbus_message_unref(s);
        dbus_connection_flush(c_);
    }

    Mode mode_;
    std::string uri_;
    std::chrono::milliseconds delay_;
    DBusConnection* c_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false}, closed_{false};
    std::mutex mutex_;
    std::map<std::string, std::string> seen_;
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
    char dir[] = "/tmp/portal-prev-XXXXXX";
    const fs::path folder = ::mkdtemp(dir);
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
    fs::remove_all(folder);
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
