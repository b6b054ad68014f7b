// One request to the XDG desktop portal (org.freedesktop.portal.Desktop on the session bus): a
// call that the portal takes on with a Request object and answers later with that object's
// Response signal. The wait runs in the caller's loop; only the portal that took the call on
// can answer it, and it losing its name ends the wait.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/dbus/DBusArgs.h"

namespace plat {

class DBusLink;

class PortalRequest {
public:
    enum class Outcome { NoPortal, Answered, Cancelled };

    // The caller's message loop while the portal has the request. idle handles what has come
    // for the program and answers false once it is to end, which calls the request off; wait
    // sleeps in the program's one wait until the bus's descriptor fd is readable, something
    // comes for the program, or until.
    struct Loop {
        std::function<bool()> idle;
        std::function<void(int fd, std::chrono::steady_clock::time_point until)> wait;
    };
    // The method call, given the handle token it is to pass as its "handle_token" option.
    using Call = std::function<dbus::Message(const std::string& token)>;
    // Reads a Response that says yes (code 0): false when its results are not what was asked.
    using Results = std::function<bool(DBusMessage* response)>;

    // The bus to use; empty: no bus, so no portal.
    explicit PortalRequest(std::string busAddress) : address_(std::move(busAddress)) {}
    // On a connection of the caller's, for requests that belong together (a session's): its
    // onMessage is the request's while it runs, and the caller's again after.
    explicit PortalRequest(DBusLink& link) : shared_(&link) {}

    // How long the bus and the portal together may take to take the request on at all:
    // connecting, registering and the portal's reply to the call.
    std::chrono::milliseconds acceptTimeout{5000};
    // How long the portal may take to answer once it has the request; none: as long as the
    // user likes (a dialog of the portal's own is up).
    std::optional<std::chrono::milliseconds> answerTimeout;

    // NoPortal when no bus or no portal takes the request on in time, or when the portal leaves
    // the bus or lets go of its name before it answers; Cancelled when the user said no, the
    // answer was not what was asked, the loop ended or the answer took too long.
    Outcome Run(const Call& call, const Results& results, const Loop& loop);

    // The value of key in a Response's results, when it has that signature: value is then
    // inside the variant.
    static bool Result(DBusMessage* response, const char* key, const char* signature, DBusMessageIter& value);

private:
    std::string address_;
    DBusLink* shared_ = nullptr;
};

}  // namespace plat
