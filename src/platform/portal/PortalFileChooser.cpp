#include "platform/portal/PortalFileChooser.h"

#include <cstdio>
#include <filesystem>
#include <memory>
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
}

std::string MatchRule(const std::string& owner, const std::string& handle) {
    return "type='signal',sender='" + owner + "',interface='" + kRequest + "',member='Response',path='" + handle + "'";
}

}  // namespace

PortalFileChooser::PortalFileChooser(std::string busAddress) : address_(std::move(busAddress)) {}

std::string PortalFileChooser::SessionBusAddress() { return DBusLink::SessionBusAddress(); }

PortalFileChooser::Outcome PortalFileChooser::SaveFile(const SaveDialogRequest& request,
                                                       const std::string& parentWindow, std::string& path,
                                                       const Loop& loop) {
    std::string error;
    const std::unique_ptr<DBusLink> link = DBusLink::Open(address_, error);
    if (!link) return Outcome::NoPortal;
    DBusConnection* c = link->Raw();

    // Only the portal may answer, and only on the handle it gives us. The handle is known
    // before the call, so the answer cannot come before we listen for it:
    // /org/freedesktop/portal/desktop/request/SENDER/TOKEN. The bus checks the sender of the
    // signals it routes to us by that rule; we check every message's sender, since a message
    // addressed to us comes through whatever our rules say.
    const std::string token = RandomToken();
    std::string sender = dbus_bus_get_unique_name(c);
    sender.erase(0, 1);
    for (char& ch : sender)
        if (ch == '.') ch = '_';
    std::string handle = std::string(kObject) + "/request/" + sender + "/" + token;
    if (!link->CallBus("AddMatch", MatchRule(kService, handle))) return Outcome::NoPortal;

    Message call = SaveFileCall(request, parentWindow, token);
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(c, call.get(), &serial)) return Outcome::NoPortal;
    dbus_connection_flush(c);

    const int fd = link->Fd();
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    std::string owner;  // the portal's unique name, once it has accepted the call
    for (;;) {
        while (DBusMessage* received = dbus_connection_pop_message(c)) {
            Message m(received);
            const int type = dbus_message_get_type(m.get());
            const char* from = dbus_message_get_sender(m.get());
            if (!from) continue;
            if (owner.empty() && dbus_message_get_reply_serial(m.get()) == serial &&
                (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)) {
                // An error here (no such service or method) means there is no file chooser.
                const char* object = nullptr;
                if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
                    !dbus_message_get_args(m.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &object, DBUS_TYPE_INVALID))
                    return Outcome::NoPortal;
                // The portal may have been started by our call, so only now is it known who it is.
                if (link->NameOwner(kService) != from) return Outcome::NoPortal;
                owner = from;
                // Older portals make up their own path; listen there instead.
                if (handle != object) {
                    handle = object;
                    if (!link->CallBus("AddMatch", MatchRule(owner, handle))) return Outcome::NoPortal;
                }
                continue;
            }
            // The portal sends its reply before its Response, so an earlier one is not the answer.
            if (owner.empty() || owner != from || !dbus_message_is_signal(m.get(), kRequest, "Response")) continue;
            const char* at = dbus_message_get_path(m.get());
            if (!at || handle != at) continue;
            if (!WellFormedResponse(m.get()) || ResponseCode(m.get()) != 0) return Outcome::Cancelled;
            return ChosenPath(m.get(), path) ? Outcome::Chosen : Outcome::Cancelled;
        }
        if (owner.empty() && std::chrono::steady_clock::now() >= deadline) {
            // It may still come up later: ask it not to.
            CloseRequest(*link, handle);
            return Outcome::NoPortal;
        }
        if (!dbus_connection_get_is_connected(c)) return owner.empty() ? Outcome::NoPortal : Outcome::Cancelled;
        if (!loop.idle()) {
            CloseRequest(*link, handle);
            return Outcome::Cancelled;
        }
        // Once the portal has the request, the user takes as long as they like.
        loop.wait(fd, owner.empty() ? deadline : std::chrono::steady_clock::time_point::max());
        dbus_connection_read_write(c, 0);
    }
}

}  // namespace plat
