/*
 * Follows the pointer on KWin by writing a small JavaScript file under XDG_RUNTIME_DIR, asking
 * KWin's scripting service over the session bus to load and then start it, and taking the script's
 * Moved calls through the link's onMessage. CallScripting wraps each scripting call so that
 * replies arriving after destruction or failure are dropped. The state goes from Starting to
 * Running at the first accepted Moved, or to Failed, whose first reason is kept. A deadline set
 * when start is answered lets Dispatch fail a script that never reports. The destructor unloads
 * the script and removes any file left.
 */
#include "platform/wayland/KWinPointerScript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace plat {

namespace {

const char* const kKWin = "org.kde.KWin";
const char* const kScripting = "org.kde.kwin.Scripting";

// The script: the pointer now, and again on every move, sent to the program's own name.
std::string ScriptText(const std::string& us) {
    // The script reports once when started and then on each cursorPosChanged, calling Moved on
    // kPath and kInterface at the bus name us with x and y; us is the link's unique name, so each
    // process's script calls back only its own connection.
    return "function report() {\n"
           "    var p = workspace.cursorPos;\n"
           "    callDBus(\"" +
           us + "\", \"" + KWinPointerScript::kPath + "\", \"" + KWinPointerScript::kInterface +
           "\", \"Moved\", p.x, p.y);\n"
           "}\n"
           "workspace.cursorPosChanged.connect(report);\n"
           "report();\n";
}

// A number the script sent: KWin passes JavaScript's numbers as int32 or as double.
bool ReadNumber(DBusMessageIter* it, std::int32_t& n) {
    if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_INT32) {
        dbus_int32_t v = 0;
        dbus_message_iter_get_basic(it, &v);
        n = v;
        return true;
    }
    if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_DOUBLE) {
        double v = 0;
        dbus_message_iter_get_basic(it, &v);
        // The negated range test also rejects NaN, which fails every comparison; values inside are
        // truncated toward zero, so 12.7 becomes 12 and -3.5 becomes -3.
        if (!(v > -1e6 && v < 1e6)) return false;
        n = static_cast<std::int32_t>(v);
        return true;
    }
    return false;
}

}  // namespace

KWinPointerScript::KWinPointerScript(DBusLink& link, std::string kwin) : link_(link), kwin_(std::move(kwin)) {
    // Failures in the constructor come before any caller can set onChange, so they show only
    // through Current() and Reason().
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        Fail("no XDG_RUNTIME_DIR for the KWin script");
        return;
    }
    // A name of its own each time: KWin may still be unloading the one before.
    static int made = 0;
    if (!link_.Registered()) {
        Fail("not registered on the session bus");
        return;
    }
    // The pid keeps names of different processes apart and the counter those of successive objects
    // in one process, e.g. the second object to get here in process 4242 is
    // tintorel-pointer-4242-2.
    pluginName_ = "tintorel-pointer-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    file_ = std::string(runtime) + "/" + pluginName_ + ".js";
    const std::string text = ScriptText(link_.UniqueName());
    // O_NOFOLLOW refuses a symbolic link at that path, O_TRUNC empties a stale file of the same
    // name, and mode 0600 leaves it to its owner.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A short write counts as failure: the partial file is removed and file_ cleared so the
    // destructor does not unlink it again.
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0) ::close(fd);
    if (!written) {
        ::unlink(file_.c_str());
        file_.clear();
        Fail("cannot write the KWin script");
        return;
    }
    // Installed before any call goes to KWin, so the script's first report already reaches
    // OnMessage.
    link_.onMessage = [this](DBusMessage* m) { return OnMessage(m); };
    CallScripting(
        "loadScript",
        [&](DBusMessageIter* args) {
            // fill runs inside CallScripting before it returns, so capturing by reference is
            // enough here.
            dbus::AppendString(args, file_);
            dbus::AppendString(args, pluginName_);
        },
        [this](DBusMessage* reply) {
            // loadScript answers with an int32 id; a negative one, like a missing one, means the
            // script was not loaded.
            dbus_int32_t id = -1;
            if (!dbus_message_get_args(reply, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID) || id < 0)
                return Fail("KWin did not load the pointer script");
            loaded_ = true;
            // The report deadline counts kCallTimeout from start's reply; before that reply
            // reportBy_ is unset and Dispatch has nothing to check.
            CallScripting("start", {}, [this](DBusMessage*) { reportBy_ = Clock::now() + kCallTimeout; });
        });
}

KWinPointerScript::~KWinPointerScript() {
    // Sent with no reply asked, so nothing has to outlive the object; skipped when the script was
    // never loaded or the link is no longer connected.
    if (loaded_ && link_.Connected()) {
        dbus::Message m(dbus_message_new_method_call(kKWin, "/Scripting", kScripting, "unloadScript"));
        const char* name = pluginName_.c_str();
        dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        dbus_message_set_no_reply(m.get(), TRUE);
        link_.Send(m.get());
    }
    // Cleared so the link's handler no longer points at this object.
    link_.onMessage = nullptr;
    // file_ is still set only if the script never reported; the first report removes it.
    if (!file_.empty()) ::unlink(file_.c_str());
}

void KWinPointerScript::Fail(const std::string& why) {
    // Only the first failure is kept: later reasons are ignored and onChange runs once.
    if (state_ == State::Failed) return;
    state_ = State::Failed;
    reason_ = why;
    // Clearing the deadline stops Dispatch from failing again, and clearing the pointer makes
    // Pointer() return nothing after failure.
    reportBy_.reset();
    pointer_.reset();
    if (onChange) onChange();
}

void KWinPointerScript::CallScripting(const char* method, const std::function<void(DBusMessageIter*)>& fill,
                                      std::function<void(DBusMessage*)> done) {
    dbus::Message call(dbus_message_new_method_call(kKWin, "/Scripting", kScripting, method));
    DBusMessageIter args;
    dbus_message_iter_init_append(call.get(), &args);
    if (fill) fill(&args);
    link_.Call(std::move(call), kCallTimeout,
               [this, alive = std::weak_ptr<int>(alive_), method, done = std::move(done)](DBusMessage* reply,
                                                                                          const std::string& error) {
                   // The answer may come after we are gone.
                   if (alive.expired() || state_ == State::Failed) return;
                   // The weak_ptr to alive_ expires when the object is destroyed, so a late reply
                   // returns before touching any member; a null reply is treated as a failed call
                   // whose text is in error.
                   if (!reply) return Fail(std::string("KWin's scripting: ") + method + " failed: " + error);
                   done(reply);
               });
}

bool KWinPointerScript::OnMessage(DBusMessage* m) {
    // Returning false leaves anything other than a Moved call on kPath to other handling; true
    // means it was dealt with here.
    if (!dbus_message_is_method_call(m, kInterface, "Moved")) return false;
    const char* path = dbus_message_get_path(m);
    if (!path || std::string_view(path) != kPath) return false;
    // Anyone on the bus can call us; only KWin, which runs our script, is believed.
    const char* from = dbus_message_get_sender(m);
    // Any other sender gets AccessDenied and its numbers are dropped; kwin_ is KWin's unique name,
    // which no other connection on the bus can hold.
    if (!from || kwin_ != from) {
        dbus::Message no(dbus_message_new_error(m, DBUS_ERROR_ACCESS_DENIED, "only KWin reports the pointer"));
        link_.Send(no.get());
        return true;
    }
    DBusMessageIter args;
    TPoint p;
    // Exactly two numbers: the final !dbus_message_iter_next rejects a third argument, and
    // ReadNumber rejects any type but int32 and double.
    const bool good = dbus_message_iter_init(m, &args) && ReadNumber(&args, p.x) && dbus_message_iter_next(&args) &&
                      ReadNumber(&args, p.y) && !dbus_message_iter_next(&args);
    // Bad arguments get InvalidArgs, good ones an empty return, unless the caller asked for no
    // reply.
    if (!dbus_message_get_no_reply(m)) {
        dbus::Message answer(good ? dbus_message_new_method_return(m)
                                  : dbus_message_new_error(m, DBUS_ERROR_INVALID_ARGS, "Moved takes x and y"));
        link_.Send(answer.get());
    }
    // After failure, reports are still answered but no longer change the pointer.
    if (!good || state_ == State::Failed) return true;
    if (state_ == State::Starting) {
        // KWin has read the script: its file is not needed any more.
        state_ = State::Running;
        // Clearing the deadline means Dispatch cannot fail a script that is running.
        reportBy_.reset();
        ::unlink(file_.c_str());
        file_.clear();
    }
    pointer_ = p;
    if (onChange) onChange();
    return true;
}

void KWinPointerScript::Dispatch() {
    // Does nothing unless a deadline is set, which is only between start's reply and the first
    // report.
    if (reportBy_ && Clock::now() >= *reportBy_) Fail("KWin's pointer script never reported");
}

}  // namespace plat
