#include "platform/portal/PortalFileChooser.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

#include "platform/dbus/DBusLink.h"
#include "platform/portal/FileUri.h"

namespace plat {

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kObject = "/org/freedesktop/portal/desktop";
const char* const kFileChooser = "org.freedesktop.portal.FileChooser";
const char* const kRequest = "org.freedesktop.portal.Request";

using dbus::AppendString;
using dbus::Message;
using dbus::Options;

void AppendBytes(DBusMessageIter* it, const std::string& s) {
    // A path as the portal wants it: its bytes and a terminating NUL.
    DBusMessageIter array;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "y", &array);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
    dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &p, static_cast<int>(s.size() + 1));
    dbus_message_iter_close_container(it, &array);
}

// (sa(us)): a filter's name and its glob patterns.
void AppendFilter(DBusMessageIter* it, const SaveDialogRequest::Filter& f) {
    DBusMessageIter st, patterns;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &st);
    AppendString(&st, f.description);
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(us)", &patterns);
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = f.patterns.find(';', from);
        const std::string one = f.patterns.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!one.empty()) {
            DBusMessageIter p;
            dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &p);
            const dbus_uint32_t glob = 0;
            dbus_message_iter_append_basic(&p, DBUS_TYPE_UINT32, &glob);
            AppendString(&p, one);
            dbus_message_iter_close_container(&patterns, &p);
        }
        if (at == std::string::npos) break;
        from = at + 1;
    }
    dbus_message_iter_close_container(&st, &patterns);
    dbus_message_iter_close_container(it, &st);
}

Message SaveFileCall(const SaveDialogRequest& request, const std::string& parent, const std::string& token) {
    Message m(dbus_message_new_method_call(kService, kObject, kFileChooser, "SaveFile"));
    DBusMessageIter args;
    dbus_message_iter_init_append(m.get(), &args);
    AppendString(&args, parent);
    AppendString(&args, request.title);
    Options options(&args);
    options.Add("handle_token", "s", [&](DBusMessageIter* v) { AppendString(v, token); });
    options.Add("modal", "b", [](DBusMessageIter* v) {
        const dbus_bool_t yes = TRUE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
    });
    if (!request.filters.empty()) {
        options.Add("filters", "a(sa(us))", [&](DBusMessageIter* v) {
            DBusMessageIter list;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &list);
            for (const auto& f : request.filters) AppendFilter(&list, f);
            dbus_message_iter_close_container(v, &list);
        });
        const std::size_t i = request.filterIndex < request.filters.size() ? request.filterIndex : 0;
        options.Add("current_filter", "(sa(us))", [&](DBusMessageIter* v) { AppendFilter(v, request.filters[i]); });
    }
    // The previous choice: as the file itself when it is there, else as its name in the
    // folder the request names, or in the previous one's folder. A folder that is not there is
    // left to the desktop.
    const std::filesystem::path previous(request.fileName);
    std::error_code ec;
    if (!request.fileName.empty() && std::filesystem::is_regular_file(previous, ec)) {
        options.Add("current_file", "ay", [&](DBusMessageIter* v) { AppendBytes(v, previous.string()); });
    } else {
        if (!request.fileName.empty())
            options.Add("current_name", "s",
                        [&](DBusMessageIter* v) { AppendString(v, previous.filename().string()); });
        const std::string folder = !request.folder.empty() ? request.folder : previous.parent_path().string();
        if (!folder.empty() && std::filesystem::is_directory(folder, ec))
            options.Add("current_folder", "ay", [&](DBusMessageIter* v) { AppendBytes(v, folder); });
    }
    options.Close();
    return m;
}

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

// The first of the "uris" in a well-formed Response's results, decoded; false when there is none.
bool ChosenPath(DBusMessage* response, std::string& path) {
    DBusMessageIter args, dict;
    dbus_message_iter_init(response, &args);
    dbus_message_iter_next(&args);
    for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::string_view(key) != "uris") continue;
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        char* signature = dbus_message_iter_get_signature(&variant);
        const bool strings = signature && std::string_view(signature) == "as";
        dbus_free(signature);
        if (!strings) return false;
        dbus_message_iter_recurse(&variant, &uris);
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return false;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        return FileUriToPath(uri, path);
    }
    return false;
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
    Message m(dbus_message_new_method_call(kService, handle.c_str(), kRequest, "Close"));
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

PortalFileChooser::PortalFileChooser(std::string busAddress) : address_(std::move(busAddress)) {}

std::string PortalFileChooser::SessionBusAddress() { return DBusLink::SessionBusAddress(); }

PortalFileChooser::Outcome PortalFileChooser::SaveFile(const SaveDialogRequest& request,
                                                       const std::string& parentWindow, std::string& path,
                                                       const Loop& loop) {
    using Clock = std::chrono::steady_clock;
    // Everything up to the portal's acceptance of the call, connecting and registering with
    // the bus included, counts against one deadline, and all of it waits in the caller's loop.
    // Once the portal has the request, the user takes as long as they like.
    const auto deadline = Clock::now() + answerTimeout;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    const std::string token = RandomToken();
    std::string handle;
    std::string current;  // who owns the portal's name, as the bus last told us
    std::string owner;    // the portal's unique name, once it has accepted the call
    bool asked = false;
    std::optional<Outcome> outcome;
    const auto setUp = [&](DBusMessage* reply, const std::string&) {
        if (!reply && owner.empty()) outcome = Outcome::NoPortal;
    };

    std::string error;
    const std::unique_ptr<DBusLink> link = DBusLink::Open(address_, error, answerTimeout);
    if (!link) return Outcome::NoPortal;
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
        link->Call(DBusLink::BusCall("GetNameOwner", kService), left(), [&](DBusMessage* reply, const std::string&) {
            const char* name = nullptr;  // an error: nobody owns it (yet)
            current =
                reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ? name : "";
        });
        link->Call(SaveFileCall(request, parentWindow, token), left(), [&](DBusMessage* reply, const std::string&) {
            // An error here (no such service or method) means there is no file chooser.
            const char* object = nullptr;
            const char* from = reply ? dbus_message_get_sender(reply) : nullptr;
            if (!from || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &object, DBUS_TYPE_INVALID) ||
                current != from) {
                // The portal may have been started by our call: the bus told us who owns the
                // name before this reply could come.
                outcome = Outcome::NoPortal;
                return;
            }
            owner = from;
            // Older portals make up their own path; listen there instead.
            if (handle != object) {
                handle = object;
                link->Call(DBusLink::BusCall("AddMatch", MatchRule(owner, handle)), std::chrono::seconds(2),
                           [&](DBusMessage* r, const std::string&) {
                               if (!r) outcome = Outcome::Cancelled;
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
                current = after;
                // The portal we asked has gone or handed its name on: nobody will answer.
                if (!owner.empty() && owner != current) outcome = Outcome::NoPortal;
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
            outcome = ChosenPath(m, path) ? Outcome::Chosen : Outcome::Cancelled;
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
        if (!link->Connected()) return owner.empty() ? Outcome::NoPortal : Outcome::Cancelled;
        if (!loop.idle()) {
            if (asked) CloseRequest(*link, handle);
            return Outcome::Cancelled;
        }
        auto until = owner.empty() ? deadline : Clock::time_point::max();
        if (const auto next = link->NextDeadline()) until = std::min(until, *next);
        loop.wait(link->Fd(), until);
    }
}

}  // namespace plat
