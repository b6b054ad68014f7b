// A private connection to a message bus that lives in the program's one wait: the caller
// watches Fd() and calls Dispatch() when it is readable or at NextDeadline(). Calls are sent
// without waiting; each has a deadline, and its answer (or nothing, at the deadline) comes
// back through Dispatch. Signals and calls addressed to the program go to OnMessage.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/dbus/DBusArgs.h"

namespace plat {

class DBusLink {
public:
    using Clock = std::chrono::steady_clock;
    // The answer to a call: the reply, or nullptr with why there is none (an error the
    // service sent, no answer in time, the bus gone).
    using Answer = std::function<void(DBusMessage* reply, const std::string& error)>;

    // Connects and asks the bus to register us, without waiting for either: a bus that hangs
    // holds up nobody. The link takes calls at once, which the bus handles after registering;
    // UniqueName() is known once it has (Registered()). A bus that refuses us or does not
    // answer within registerTimeout leaves the link not Connected(). nullptr with the reason
    // in error when there is no bus to connect to.
    static std::unique_ptr<DBusLink> Open(const std::string& address, std::string& error,
                                          std::chrono::milliseconds registerTimeout = std::chrono::seconds(5));
    // The session bus's address from the environment, or its standard socket in
    // $XDG_RUNTIME_DIR; empty when neither is there (no bus is ever started for us).
    static std::string SessionBusAddress();
    ~DBusLink();
    DBusLink(const DBusLink&) = delete;
    DBusLink& operator=(const DBusLink&) = delete;

    DBusConnection* Raw() const { return connection_; }
    int Fd() const { return fd_; }
    const std::string& UniqueName() const { return uniqueName_; }  // empty until Registered()
    bool Registered() const { return !uniqueName_.empty(); }
    bool Connected() const;

    // Sends call; answer runs from a later Dispatch (or from the destructor, with an error).
    void Call(dbus::Message call, std::chrono::milliseconds timeout, Answer answer);
    // Sends a message that wants no answer (a reply, a call marked no-reply).
    void Send(DBusMessage* message);
    // Gives what is queued to go out up to limit to reach the socket: for a last message sent
    // before the link is left alone (nobody dispatches it afterwards).
    void SendQueued(std::chrono::milliseconds limit);
    // A call to the bus daemon itself (AddMatch, GetNameOwner ...), with its one string
    // argument, for Call: a bus that hangs holds up nobody.
    static dbus::Message BusCall(const char* method, const std::string& arg = {});

    // Every message that is not an answer to a call: signals the program's match rules let
    // through, and calls to its objects. Unanswered calls get an error reply.
    std::function<bool(DBusMessage*)> onMessage;

    // Reads what has come, runs the answers and onMessage, and ends the calls past their deadline.
    void Dispatch();
    std::optional<Clock::time_point> NextDeadline() const;

private:
    explicit DBusLink(DBusConnection* c);
    void Finish(dbus_uint32_t serial, DBusMessage* reply, const std::string& error);
    void Write();

    struct Pending {
        Clock::time_point deadline;
        Answer answer;
    };
    DBusConnection* connection_;
    int fd_ = -1;
    std::string uniqueName_;
    bool refused_ = false;  // the bus did not register us
    std::map<dbus_uint32_t, Pending> pending_;
};

}  // namespace plat
