/*
 * Opens a private bus connection and drives it from the caller's poll loop. Call sends a message
 * and files its answer under the message's serial with a deadline. Dispatch reads what came in,
 * hands replies to the matching pending answer, passes all else to onMessage, and expires late
 * calls. NextDeadline tells the loop when Dispatch must run next. Writes never wait, except in
 * SendQueued, which waits up to its limit.
 */
#include "platform/dbus/DBusLink.h"

#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>

namespace plat {

std::unique_ptr<DBusLink> DBusLink::Open(const std::string& address, std::string& error,
                                         std::chrono::milliseconds registerTimeout) {
    // An empty address is how SessionBusAddress reports that no bus was found.
    if (address.empty()) {
        error = "no session bus";
        return nullptr;
    }
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
    if (!c) {
        error = std::string("cannot connect to the bus: ") + (err.message ? err.message : "?");
        dbus_error_free(&err);
        return nullptr;
    }
    std::unique_ptr<DBusLink> link(new DBusLink(c));
    // Losing the bus must not end the process; Connected() reports the loss instead.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    if (!dbus_connection_get_unix_fd(c, &link->fd_)) {
        // Returning here drops link, whose destructor closes and unrefs the connection.
        error = "the bus connection has no descriptor";
        return nullptr;
    }
    // The bus answers Hello with our unique name once it has authenticated us.
    DBusLink* self = link.get();
    // This answer runs from a later Dispatch. An error or timeout arrives as a null reply and sets
    // refused_, which makes Connected() false.
    link->Call(BusCall("Hello"), registerTimeout, [self](DBusMessage* reply, const std::string&) {
        const char* name = nullptr;
        // An empty name counts as refusal, since Registered() relies on the name being non-empty.
        if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) && *name)
            self->uniqueName_ = name;
        else
            self->refused_ = true;
    });
    return link;
}

std::string DBusLink::SessionBusAddress() {
    // The environment's address comes first. The standard socket is used only if it exists and is
    // a socket, since nothing here starts a bus.
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) return env;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

DBusLink::DBusLink(DBusConnection* c) : connection_(c) {}

DBusLink::~DBusLink() {
    // Whoever waits for an answer hears that none comes.
    while (!pending_.empty()) Finish(pending_.begin()->first, nullptr, "the program is ending");
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

bool DBusLink::Connected() const { return !refused_ && dbus_connection_get_is_connected(connection_); }

void DBusLink::Call(dbus::Message call, std::chrono::milliseconds timeout, Answer answer) {
    dbus_uint32_t serial = 0;
    // On failure the answer runs right away, before Call returns, so callers must cope with being
    // answered synchronously.
    if (!Connected() || !dbus_connection_send(connection_, call.get(), &serial)) {
        answer(nullptr, "the bus is gone");
        return;
    }
    Write();
    // The serial filled in by dbus_connection_send is the key that Dispatch matches against each
    // reply's reply-serial.
    pending_[serial] = {Clock::now() + timeout, std::move(answer)};
}

void DBusLink::Send(DBusMessage* message) {
    dbus_connection_send(connection_, message, nullptr);
    Write();
}

void DBusLink::SendQueued(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    // Each round waits for the socket to take more and pushes with a zero timeout. It gives up at
    // the limit, on a poll error or timeout, or when the link drops.
    while (Connected() && dbus_connection_has_messages_to_send(connection_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return;
        dbus_connection_read_write(connection_, 0);
    }
}

void DBusLink::Write() {
    // Never waits: a flush would block until the bus has authenticated us and read it all.
    // What the socket does not take now goes out at a later Dispatch.
    dbus_connection_read_write(connection_, 0);
}

dbus::Message DBusLink::BusCall(const char* method, const std::string& arg) {
    dbus::Message m(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method));
    const char* p = arg.c_str();
    // An empty arg appends nothing, so argument-less methods such as Hello use the default.
    if (!arg.empty()) dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &p, DBUS_TYPE_INVALID);
    return m;
}

void DBusLink::Finish(dbus_uint32_t serial, DBusMessage* reply, const std::string& error) {
    auto it = pending_.find(serial);
    if (it == pending_.end()) return;
    // The answer is moved out and its entry erased before it runs, so an answer that makes new
    // calls never sees its own entry.
    Answer answer = std::move(it->second.answer);
    pending_.erase(it);
    answer(reply, error);
}

void DBusLink::Dispatch() {
    dbus_connection_read_write(connection_, 0);
    while (DBusMessage* received = dbus_connection_pop_message(connection_)) {
        dbus::Message m(received);
        const int type = dbus_message_get_type(m.get());
        const dbus_uint32_t to = dbus_message_get_reply_serial(m.get());
        // Only replies to serials still pending are answers. A reply that comes after its call
        // expired falls through to onMessage.
        if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) && pending_.count(to)) {
            if (type == DBUS_MESSAGE_TYPE_ERROR) {
                const char* name = dbus_message_get_error_name(m.get());
                const char* text = nullptr;
                // With no leading string argument, text stays null and only the error name is
                // reported.
                dbus_message_get_args(m.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
                Finish(to, nullptr, std::string(name ? name : "error") + (text ? std::string(": ") + text : ""));
            } else {
                // The reply is valid only while the answer runs; m releases it afterwards.
                Finish(to, m.get(), {});
            }
            continue;
        }
        const bool handled = onMessage && onMessage(m.get());
        // An unhandled call that expects a reply gets an error, so its sender is not left waiting
        // for a timeout.
        if (!handled && type == DBUS_MESSAGE_TYPE_METHOD_CALL && !dbus_message_get_no_reply(m.get())) {
            dbus::Message error(dbus_message_new_error(m.get(), DBUS_ERROR_UNKNOWN_METHOD, "no such method here"));
            Send(error.get());
        }
    }
    const auto now = Clock::now();
    const bool gone = !Connected();
    for (auto it = pending_.begin(); it != pending_.end();) {
        const dbus_uint32_t serial = it->first;
        const bool late = it->second.deadline <= now;
        // The iterator moves on before Finish erases the current entry.
        ++it;
        if (gone || late) Finish(serial, nullptr, gone ? "the bus is gone" : "no answer in time");
    }
}

std::optional<DBusLink::Clock::time_point> DBusLink::NextDeadline() const {
    std::optional<Clock::time_point> next;
    // A write reads what has come too: messages may wait in the queue with nothing left to
    // read on the socket, and only a dispatch takes them.
    if (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) return Clock::now();
    // Output the socket did not take is retried after 10 ms; any earlier call deadline wins below.
    if (dbus_connection_has_messages_to_send(connection_)) next = Clock::now() + std::chrono::milliseconds(10);
    for (const auto& [serial, p] : pending_)
        if (!next || p.deadline < *next) next = p.deadline;
    return next;
}

}  // namespace plat
