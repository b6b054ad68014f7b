#include "platform/portal/PortalRequest.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include "platform/dbus/DBusLink.h"

namespace plat {

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kObject = "/org/freedesktop/portal/desktop";
const char* const kRequest = "org.freedesktop.portal.Request";

// A Response is (ua{sv}); anything else is no answer at all. Its results are read only
// through the types they must have, so whatever another program sends cannot mislead us.
bool WellFormedResponse(DBusMessage* response) { return dbus_message_has_signature(response, "ua{sv}"); }

dbus_uint32_t ResponseCode(DBusMessage* response) {
    DBusMessageIter args;
    dbus_message_iter_init(response, &args);
    dbus_uint32_t code = 2;
    dbus_message_iter_get_basic(&args, &code);
    return code;
}

// A handle token nobody can guess, so no other program can answer in the portal's place.
std::string RandomToken() {
    std::random_device random;
    std::string token = "tintorel_";
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

void CloseRequest(DBusLink& link, const std::string& handle) {
    dbus::Message m(dbus_message_new_method_call(kService, handle.c_str(), kRequest, "Close"));
    dbus_message_set_no_reply(m.get(), TRUE);
    link.Send(m.get());
    // The wait ends here: nothing dispatches the link after this, so the call goes out now.
    link.SendQueued(std::chrono::milliseconds(100));
}

std::string MatchRule(const std::string& owner, const std::string& handle) {
    return "type='signal',sender='" + owner + "',interface='" + kRequest + "',member='Response',path='" + handle + "'";
}

// The bus's notices of the portal's name changing hands.
std::string OwnerRule() {
    return std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',interface='" + DBUS_INTERFACE_DBUS +
           "',member='NameOwnerChanged',arg0='" + kService + "'";
}

}  // namespace

bool PortalRequest::Result(DBusMessage* response, const char* key, const char* signature, DBusMessageIter& value) {
    DBusMessageIter args;
    dbus_message_iter_init(response, &args);
    dbus_message_iter_next(&args);
    return dbus::FindOption(&args, key, signature, &value);
}

PortalRequest::Outcome PortalRequest::Run(const Call& call, const Results& results, const Loop& loop) {
    using Clock = std::chrono::steady_clock;
    // Everything up to the portal's acceptance of the call, connecting and registering with
    // the bus included, counts against one deadline, and all of it waits in the caller's loop.
    const auto deadline = Clock::now() + acceptTimeout;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    const std::string token = RandomToken();
    // What the answers to our calls write, shared with them: on a shared link an answer may
    // come after the wait has ended.
    struct State {
        std::string handle;
        std::string current;  // who owns the portal's name, as the bus last told us
        std::string owner;    // the portal's unique name, once it has accepted the call
        std::optional<Clock::time_point> answerBy;
        std::optional<Outcome> outcome;
    };
    const auto st = std::make_shared<State>();
    std::string& handle = st->handle;
    std::string& owner = st->owner;
    std::optional<Clock::time_point>& answerBy = st->answerBy;
    std::optional<Outcome>& outcome = st->outcome;
    bool asked = false;
    const auto setUp = [st](DBusMessage* reply, const std::string&) {
        if (!reply && st->owner.empty()) st->outcome = Outcome::NoPortal;
    };

    std::string error;
    std::unique_ptr<DBusLink> own;
    if (!shared_) {
        own = DBusLink::Open(address_, error, acceptTimeout);
        if (!own) return Outcome::NoPortal;
    }
    DBusLink* const link = shared_ ? shared_ : own.get();
    // The caller's handler comes back however the wait ends.
    struct Restore {
        DBusLink* link;
        std::function<bool(DBusMessage*)> handler;
        ~Restore() { link->onMessage = std::move(handler); }
    } restore{link, link->onMessage};
    const auto ask = [&] {
        // Only the portal may answer, and only on the handle it gives us. The handle is known
        // before the call, so the answer cannot come before we listen for it:
        // /org/freedesktop/portal/desktop/request/SENDER/TOKEN. The bus checks the sender of
        // the signals it routes to us by that rule; we check every message's sender, since a
        // message addressed to us comes through whatever our rules say. The bus handles our
        // calls in order: the rules are in place and the name's owner is known to us before
        // the portal sees the call.
        std::string sender = link->UniqueName().substr(1);
        for (char& ch : sender)
            if (ch == '.') ch = '_';
        handle = std::string(kObject) + "/request/" + sender + "/" + token;
        link->Call(DBusLink::BusCall("AddMatch", MatchRule(kService, handle)), left(), setUp);
        link->Call(DBusLink::BusCall("AddMatch", OwnerRule()), left(), setUp);
        link->Call(DBusLink::BusCall("GetNameOwner", kService), left(), [st](DBusMessage* reply, const std::string&) {
            const char* name = nullptr;  // an error: nobody owns it (yet)
            st->current =
                reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ? name : "";
        });
        const auto answerIn = answerTimeout;
        link->Call(call(token), left(), [st, link, answerIn](DBusMessage* reply, const std::string&) {
            // An error here (no such service or method) means there is no such portal.
            const char* object = nullptr;
            const char* from = reply ? dbus_message_get_sender(reply) : nullptr;
            if (!from || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &object, DBUS_TYPE_INVALID) ||
                st->current != from) {
                // The portal may have been started by our call: the bus told us who owns the
                // name before this reply could come.
                st->outcome = Outcome::NoPortal;
                return;
            }
            st->owner = from;
            if (answerIn) st->answerBy = Clock::now() + *answerIn;
            // Older portals make up their own path; listen there instead.
            if (st->handle != object) {
                st->handle = object;
                link->Call(DBusLink::BusCall("AddMatch", MatchRule(st->owner, st->handle)), std::chrono::seconds(2),
                           [st](DBusMessage* r, const std::string&) {
                               if (!r) st->outcome = Outcome::Cancelled;
                           });
            }
        });
        asked = true;
    };
    link->onMessage = [&](DBusMessage* m) {
        const char* from = dbus_message_get_sender(m);
        if (!from || outcome) return false;
        if (std::string_view(from) == DBUS_SERVICE_DBUS &&
            dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
            const char *name = nullptr, *before = nullptr, *after = nullptr;
            if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                                      &after, DBUS_TYPE_INVALID) &&
                std::string_view(name) == kService) {
                st->current = after;
                // The portal we asked has gone or handed its name on: nobody will answer.
                if (!owner.empty() && owner != st->current) outcome = Outcome::NoPortal;
            }
            return true;
        }
        // The portal sends its reply before its Response, so an earlier one is not the answer.
        if (owner.empty() || owner != from || !dbus_message_is_signal(m, kRequest, "Response")) return false;
        const char* at = dbus_message_get_path(m);
        if (!at || handle != at) return false;
        if (!WellFormedResponse(m) || ResponseCode(m) != 0)
            outcome = Outcome::Cancelled;
        else
            outcome = results(m) ? Outcome::Answered : Outcome::Cancelled;
        return true;
    };

    for (;;) {
        link->Dispatch();
        if (!asked && link->Registered()) ask();
        if (outcome) {
            // Given up without an answer (the call timed out, the portal went): a dialog it
            // may still show is called off.
            if (*outcome == Outcome::NoPortal && asked) CloseRequest(*link, handle);
            return *outcome;
        }
        if (owner.empty() && Clock::now() >= deadline) {
            // It may still come up later: ask it not to.
            if (asked) CloseRequest(*link, handle);
            return Outcome::NoPortal;
        }
        if (answerBy && Clock::now() >= *answerBy) {
            CloseRequest(*link, handle);
            return Outcome::Cancelled;
        }
        if (!link->Connected()) return owner.empty() ? Outcome::NoPortal : Outcome::Cancelled;
        if (!loop.idle()) {
            if (asked) CloseRequest(*link, handle);
            return Outcome::Cancelled;
        }
        auto until = owner.empty() ? deadline : answerBy.value_or(Clock::time_point::max());
        if (const auto next = link->NextDeadline()) until = std::min(until, *next);
        loop.wait(link->Fd(), until);
    }
}

}  // namespace plat
