/*
 * Builds the portal's SaveFile method call, lets PortalRequest run the bus exchange inside the
 * caller's loop, and reads the chosen file back from the Response. SaveFileCall encodes the parent
 * window, title, filters and previous choice as the portal's option dictionary. ChosenPath takes
 * the first URI from the results and turns it into a local path through FileUriToPath. SaveFile
 * maps PortalRequest's outcome onto the chooser's three outcomes.
 */
#include "platform/portal/PortalFileChooser.h"

#include <filesystem>

#include "platform/dbus/DBusLink.h"
#include "platform/portal/FileUri.h"
#include "platform/portal/PortalRequest.h"

namespace plat {

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kObject = "/org/freedesktop/portal/desktop";
const char* const kFileChooser = "org.freedesktop.portal.FileChooser";

using dbus::AppendString;
using dbus::Message;
using dbus::Options;

void AppendBytes(DBusMessageIter* it, const std::string& s) {
    // A path as the portal wants it: its bytes and a terminating NUL.
    DBusMessageIter array;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "y", &array);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
    // The length counts one byte past the string, the NUL that c_str provides.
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
        // Patterns are ';'-separated. "*.txt;;*.log" gives two entries because the empty piece
        // between the separators is skipped.
        const std::size_t at = f.patterns.find(';', from);
        const std::string one = f.patterns.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!one.empty()) {
            DBusMessageIter p;
            dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &p);
            // Each pattern goes out as a glob-kind pair, kind 0, with the pattern text.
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

// Arguments go in the order parent window, title, options. The token becomes handle_token, which
// lets PortalRequest know the request's object path before the call is sent.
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
        // An index past the list falls back to the first filter: with 3 filters, index 5 selects
        // filter 0.
        const std::size_t i = request.filterIndex < request.filters.size() ? request.filterIndex : 0;
        options.Add("current_filter", "(sa(us))", [&](DBusMessageIter* v) { AppendFilter(v, request.filters[i]); });
    }
    // The previous choice: as the file itself when it is there, else as its name in the
    // folder the request names, or in the previous one's folder. A folder that is not there is
    // left to the desktop.
    const std::filesystem::path previous(request.fileName);
    std::error_code ec;
    // The error_code overload turns a failed check into "not a file" instead of throwing.
    if (!request.fileName.empty() && std::filesystem::is_regular_file(previous, ec)) {
        options.Add("current_file", "ay", [&](DBusMessageIter* v) { AppendBytes(v, previous.string()); });
    } else {
        if (!request.fileName.empty())
            options.Add("current_name", "s",
                        [&](DBusMessageIter* v) { AppendString(v, previous.filename().string()); });
        // For "/tmp/notes/a.txt" that does not exist and no folder in the request, this sends
        // current_name "a.txt" and, if it is a directory, current_folder "/tmp/notes".
        const std::string folder = !request.folder.empty() ? request.folder : previous.parent_path().string();
        if (!folder.empty() && std::filesystem::is_directory(folder, ec))
            options.Add("current_folder", "ay", [&](DBusMessageIter* v) { AppendBytes(v, folder); });
    }
    // Ends the option dictionary, which completes the message's arguments.
    options.Close();
    return m;
}

// The first of the "uris" in a Response's results, decoded; false when there is none.
bool ChosenPath(DBusMessage* response, std::string& path) {
    DBusMessageIter uris, first;
    if (!PortalRequest::Result(response, "uris", "as", uris)) return false;
    dbus_message_iter_recurse(&uris, &first);
    // An empty uris array leaves no string to read, so nothing is chosen.
    if (dbus_message_iter_get_arg_type(&first) != DBUS_TYPE_STRING) return false;
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&first, &uri);
    // A URI that FileUriToPath refuses makes this false, and PortalRequest then reports Cancelled,
    // not Answered.
    return FileUriToPath(uri, path);
}

}  // namespace

// An empty address makes every SaveFile end as NoPortal.
PortalFileChooser::PortalFileChooser(std::string busAddress) : address_(std::move(busAddress)) {}

std::string PortalFileChooser::SessionBusAddress() { return DBusLink::SessionBusAddress(); }

PortalFileChooser::Outcome PortalFileChooser::SaveFile(const SaveDialogRequest& request,
                                                       const std::string& parentWindow, std::string& path,
                                                       const Loop& loop) {
    // Once the portal has the request, the user takes as long as they like.
    PortalRequest portal(address_);
    // Connecting, registering and the portal's reply to the call all share this one limit.
    portal.acceptTimeout = answerTimeout;
    const auto outcome =
        portal.Run([&](const std::string& token) { return SaveFileCall(request, parentWindow, token); },
                   [&](DBusMessage* response) { return ChosenPath(response, path); }, loop);
    // ChosenPath writes path only when it succeeds, and only that success yields Answered, so path
    // is set exactly when the result is Chosen. Every other outcome counts as NoPortal.
    switch (outcome) {
        case PortalRequest::Outcome::Answered: return Outcome::Chosen;
        case PortalRequest::Outcome::Cancelled: return Outcome::Cancelled;
        default: return Outcome::NoPortal;
    }
}

}  // namespace plat
