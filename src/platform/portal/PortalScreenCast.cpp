/*
 * Sets up a portal screen cast on a connection of its own, in five steps on that one connection:
 * CreateSession, a read of the AvailableCursorModes property, SelectSources, Start and
 * OpenPipeWireRemote. The three steps answered by a Response each run as a PortalRequest sharing
 * the connection. The property read and the remote are plain calls waited for by Await. Once a
 * session exists, any failing step closes it before Start returns false. A restore token kept in
 * the user's state folder is offered to SelectSources and replaced by whatever Start's Response
 * gives.
 */
#include "platform/portal/PortalScreenCast.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/folders/UserFolders.h"
#include "platform/posix/RegularFile.h"

namespace plat {

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kObject = "/org/freedesktop/portal/desktop";
const char* const kScreenCast = "org.freedesktop.portal.ScreenCast";
// Each is a single flag; the cursor-mode one is also tested as a bit of the portal's
// AvailableCursorModes mask.
constexpr dbus_uint32_t kMonitor = 1;         // source types
constexpr dbus_uint32_t kCursorMetadata = 4;  // cursor modes
constexpr dbus_uint32_t kPersistUntilRevoked = 2;

dbus::Message NewCall(const char* method) {
    return dbus::Message(dbus_message_new_method_call(kService, kObject, kScreenCast, method));
}

void AppendPath(DBusMessageIter* it, const std::string& path) {
    const char* p = path.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &p);
}

void AddUint(dbus::Options& options, const char* key, dbus_uint32_t value) {
    options.Add(key, "u",
                [value](DBusMessageIter* v) { dbus::AppendBasic<dbus_uint32_t>(v, DBUS_TYPE_UINT32, value); });
}

// token is captured by reference, so it must outlive the options' use of this lambda.
void AddToken(dbus::Options& options, const char* key, const std::string& token) {
    options.Add(key, "s", [&token](DBusMessageIter* v) { dbus::AppendString(v, token); });
}

// One call's reply, waited for in loop; empty, with error, when none came. The answer may come
// after the wait has given up: it then finds its own copy of the state.
dbus::Message Await(DBusLink& link, dbus::Message call, const PortalRequest::Loop& loop, std::string& error) {
    struct State {
        dbus::Message reply;
        std::string error;
        bool done = false;
    };
    const auto st = std::make_shared<State>();
    link.Call(std::move(call), std::chrono::seconds(5), [st](DBusMessage* reply, const std::string& why) {
        if (reply) st->reply.reset(dbus_message_ref(reply));
        st->error = why;
        st->done = true;
    });
    // One second past the call's own five-second timeout, so the link normally reports a timeout
    // through the callback (done, with its reason) before this loop gives up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    for (;;) {
        // Dispatch comes before the checks, so a reply already queued is handled; a lost
        // connection ends the wait at once.
        link.Dispatch();
        if (st->done || !link.Connected() || std::chrono::steady_clock::now() >= until) break;
        // Sleeps no later than the link's next deadline, so its timers, the call's timeout among
        // them, get their Dispatch in time.
        loop.wait(link.Fd(), std::min(until, link.NextDeadline().value_or(until)));
    }
    // Not done gives an empty message and "no answer"; done gives the link's reason and whatever
    // reply came, possibly none.
    error = st->done ? st->error : "no answer";
    return std::move(st->reply);
}

// The string or object path in a Response's results under key; empty when there is none.
std::string ResultPath(DBusMessage* response, const char* key) {
    // Tries a string first, then an object path; either gives a const char*, and text stays null
    // when the key is missing or has another type.
    DBusMessageIter value;
    const char* text = nullptr;
    if (PortalRequest::Result(response, key, "s", value) || PortalRequest::Result(response, key, "o", value))
        dbus_message_iter_get_basic(&value, &text);
    return text ? text : "";
}

// The portal's token for the user's last choice, kept so that it need not ask again: one file,
// the user's alone.
std::string TokenFile() {
    const std::string state = UserStateFolder();
    // No state folder gives an empty name, so SavedToken returns empty and SaveToken does nothing.
    return state.empty() ? "" : state + "/tintorel/screencast-token";
}

std::string SavedToken() {
    const std::string file = TokenFile();
    std::string token = file.empty() ? "" : ReadRegularFile(file, 256).value_or("");
    // Any byte outside printable ASCII without the space ('!' to '~'), such as a trailing newline,
    // discards the whole token.
    for (char c : token)
        if (c < '!' || c > '~') return {};  // not a token the portal gave
    return token;
}

void SaveToken(const std::string& token) {
    const std::string file = TokenFile();
    if (file.empty()) return;
    // No token in Start's Response removes the saved one, so the next SelectSources passes none.
    if (token.empty()) {
        std::remove(file.c_str());
        return;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // chmod runs only on a folder create_directories has just made; an error left in ec only lets
    // the open below fail.
    if (std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
    const std::string temp = file + ".new";
    // Written to a side file, mode 0600 and not through a symbolic link, then renamed over the
    // token, so a reader sees the old token or the whole new one.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // A short write counts as failure: the side file goes and the old token stays.
    const bool written = ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    if (::close(fd) == 0 && written)
        std::rename(temp.c_str(), file.c_str());
    else
        std::remove(temp.c_str());
}

}  // namespace

dbus::Message PortalScreenCast::CloseCall(const std::string& session) {
    return dbus::Message(dbus_message_new_method_call(kService, session.c_str(), kSessionInterface, "Close"));
}

bool PortalScreenCast::Start(const std::string& busAddress, const PortalRequest::Loop& loop, Started& started,
                             std::string& error) {
    // The connection is handed to the caller in started at the end, since the session's Closed
    // signal comes on it.
    std::unique_ptr<DBusLink> link = DBusLink::Open(busAddress, error);
    if (!link) {
        error = "no desktop portal (" + error + ")";
        return false;
    }
    std::string session, owner;
    // On failure, closes a session already made, sending Close with no reply asked and giving the
    // queue up to 100 ms to leave before link is destroyed on return.
    const auto said = [&](PortalRequest::Outcome outcome, const std::string& what) {
        if (outcome == PortalRequest::Outcome::Answered) return true;
        error = outcome == PortalRequest::Outcome::NoPortal ? "no desktop portal casts the screen"
                                                            : "the desktop portal's screen cast: " + what;
        if (!session.empty()) {
            dbus::Message close = CloseCall(session);
            dbus_message_set_no_reply(close.get(), TRUE);
            link->Send(close.get());
            link->SendQueued(std::chrono::milliseconds(100));
        }
        return false;
    };

    PortalRequest create(*link);
    auto outcome = create.Run(
        [](const std::string& token) {
            dbus::Message m = NewCall("CreateSession");
            DBusMessageIter args;
            dbus_message_iter_init_append(m.get(), &args);
            dbus::Options options(&args);
            // One token serves as both the request's handle token and the session's.
            AddToken(options, "handle_token", token);
            AddToken(options, "session_handle_token", token);
            options.Close();
            return m;
        },
        [&](DBusMessage* response) {
            session = ResultPath(response, "session_handle");
            // The Response's sender is the portal's unique name, kept to match the session's
            // Closed signal later.
            owner = dbus_message_get_sender(response);
            return !session.empty();
        },
        loop);
    if (!said(outcome, "no session")) return false;

    // Without the pointer beside the frames the probe would not know where it is.
    dbus::Message get(dbus_message_new_method_call(kService, kObject, DBUS_INTERFACE_PROPERTIES, "Get"));
    DBusMessageIter args, variant;
    dbus_message_iter_init_append(get.get(), &args);
    dbus::AppendString(&args, kScreenCast);
    dbus::AppendString(&args, "AvailableCursorModes");
    std::string why;
    // The value comes as a variant; no reply, another type or a zero mask leaves available at 0,
    // which fails the check below.
    const dbus::Message modes = Await(*link, std::move(get), loop, why);
    dbus_uint32_t available = 0;
    if (modes && dbus_message_iter_init(modes.get(), &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&args, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_UINT32)
            dbus_message_iter_get_basic(&variant, &available);
    }
    // said with Cancelled always returns false, after closing the session.
    if (!(available & kCursorMetadata)) return said(PortalRequest::Outcome::Cancelled, "it cannot send the pointer");

    const std::string restore = SavedToken();
    PortalRequest select(*link);
    outcome = select.Run(
        [&](const std::string& token) {
            dbus::Message m = NewCall("SelectSources");
            DBusMessageIter a;
            dbus_message_iter_init_append(m.get(), &a);
            AppendPath(&a, session);
            dbus::Options options(&a);
            AddToken(options, "handle_token", token);
            AddUint(options, "types", kMonitor);
            AddUint(options, "cursor_mode", kCursorMetadata);
            AddUint(options, "persist_mode", kPersistUntilRevoked);
            if (!restore.empty()) AddToken(options, "restore_token", restore);
            options.Close();
            return m;
        },
        [](DBusMessage*) { return true; }, loop);
    if (!said(outcome, "no monitor to cast")) return false;

    // The user picks the monitor now, taking as long as they like.
    PortalRequest start(*link);
    std::uint32_t node = 0;
    outcome = start.Run(
        [&](const std::string& token) {
            dbus::Message m = NewCall("Start");
            DBusMessageIter a;
            dbus_message_iter_init_append(m.get(), &a);
            AppendPath(&a, session);
            dbus::AppendString(&a, "");
            dbus::Options options(&a);
            AddToken(options, "handle_token", token);
            options.Close();
            return m;
        },
        [&](DBusMessage* response) {
            DBusMessageIter streams, first;
            if (!PortalRequest::Result(response, "streams", "a(ua{sv})", streams)) return false;
            dbus_message_iter_recurse(&streams, &first);
            // An empty streams array has no struct, so the answer counts as not what was asked and
            // Start fails.
            if (dbus_message_iter_get_arg_type(&first) != DBUS_TYPE_STRUCT) return false;
            DBusMessageIter fields;
            dbus_message_iter_recurse(&first, &fields);
            // Only the first stream is used; its first field is the uint32 node.
            dbus_message_iter_get_basic(&fields, &node);
            // The next start asks the user again only if the portal keeps no choice.
            SaveToken(ResultPath(response, "restore_token"));
            return true;
        },
        loop);
    if (!said(outcome, "no monitor was shared")) return false;

    dbus::Message open = NewCall("OpenPipeWireRemote");
    dbus_message_iter_init_append(open.get(), &args);
    AppendPath(&args, session);
    // The temporary Options opens and closes an empty dictionary after the session path.
    dbus::Options(&args).Close();
    const dbus::Message remote = Await(*link, std::move(open), loop, why);
    int fd = -1;
    if (!remote || !dbus_message_get_args(remote.get(), nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID))
        return said(PortalRequest::Outcome::Cancelled, "no PipeWire connection (" + why + ")");
    // Only now does the caller take the connection; every earlier return drops it.
    started.link = std::move(link);
    started.owner = owner;
    started.session = session;
    started.pipewireFd = fd;
    started.node = node;
    return true;
}

}  // namespace plat
