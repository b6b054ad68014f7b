// A stand-in for the desktop portal's file chooser and screenshot on a message bus, in a thread
// of its own: it records what SaveFile or Screenshot was asked and answers as its mode says.
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace portal_test {

using namespace std::chrono_literals;

// The D-Bus value at it as text: strings as they are, byte arrays as their bytes,
// containers as [..] and (..).
inline std::string Text(DBusMessageIter* it) {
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
             dbus_message_iter_next(&inner), first = false) {
            if (!first) out += ',';
            out += Text(&inner);
        }
        return out + (type == DBUS_TYPE_ARRAY ? "]" : type == DBUS_TYPE_STRUCT ? ")" : "");
    }
    return "?";
}

// What the stand-in does besides its mode, to send the answers a client must refuse.
struct Twists {
    // Writes the Response's arguments in place of the mode's.
    std::function<void(DBusMessageIter*)> arguments;
    // Another client on the bus answers first, choosing this URI: once to the caller and once
    // to everyone, on the request's handle.
    std::string foreignUri;
    // The call returns a handle of the portal's own making, and the portal first answers on
    // the handle the caller expected, choosing wrongHandleUri.
    std::string wrongHandleUri;
};

// Stands in for the portal on the private bus, in a thread of its own.
class FakePortal {
public:
    enum class Mode { Choose, Cancel, NeverReply, WaitForClose, NoFileChooser };

    FakePortal(const std::string& address, Mode mode, std::string uri = "", std::chrono::milliseconds delay = 0ms,
               Twists twists = {})
        : mode_(mode), uri_(std::move(uri)), delay_(delay), twists_(std::move(twists)) {
        c_ = Connect(address);
        DBusError err;
        dbus_error_init(&err);
        if (c_) dbus_bus_request_name(c_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
        dbus_error_free(&err);
        if (!twists_.foreignUri.empty()) intruder_ = Connect(address);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakePortal() {
        stop_ = true;
        thread_.join();
        for (DBusConnection* c : {c_, intruder_})
            if (c) {
                dbus_connection_close(c);
                dbus_connection_unref(c);
            }
    }

    std::map<std::string, std::string> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    bool Closed() const { return closed_; }

private:
    static DBusConnection* Connect(const std::string& address) {
        DBusError err;
        dbus_error_init(&err);
        DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
        if (c && !dbus_bus_register(c, &err)) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
            c = nullptr;
        }
        dbus_error_free(&err);
        return c;
    }

    void Run() {
        std::string handle;
        bool answering = false;
        auto answerAt = std::chrono::steady_clock::now();
        while (!stop_ && c_) {
            dbus_connection_read_write(c_, 5);
            while (DBusMessage* m = dbus_connection_pop_message(c_)) {
                const bool shot = dbus_message_is_method_call(m, "org.freedesktop.portal.Screenshot", "Screenshot");
                if (shot || dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "SaveFile")) {
                    closed_ = false;  // Closed() speaks of the latest request
                    screenshot_ = shot;
                    handle = Request(m, answering, answerAt);
                } else if (dbus_message_is_method_call(m, "org.freedesktop.portal.Request", "Close") &&
                           handle == dbus_message_get_path(m))
                    closed_ = true;
                dbus_message_unref(m);
            }
            if (answering && std::chrono::steady_clock::now() >= answerAt) {
                answering = false;
                Respond(c_, handle, nullptr, mode_ == Mode::Choose ? uri_ : "", mode_ == Mode::Cancel ? 1 : 0,
                        twists_.arguments);
            }
        }
    }

    // SaveFile (parent, title, options) or Screenshot (parent, options).
    std::string Request(DBusMessage* m, bool& answering, std::chrono::steady_clock::time_point& answerAt) {
        DBusMessageIter args, dict;
        dbus_message_iter_init(m, &args);
        std::map<std::string, std::string> seen;
        seen["parent_window"] = Text(&args);
        dbus_message_iter_next(&args);
        if (!screenshot_) {
            seen["title"] = Text(&args);
            dbus_message_iter_next(&args);
        }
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
        const std::string expected = "/org/freedesktop/portal/desktop/request/" + sender + "/" + seen["handle_token"];
        const std::string handle =
            twists_.wrongHandleUri.empty() ? expected : "/org/freedesktop/portal/desktop/request/own/" + sender;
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
        dbus_connection_flush(c_);
        if (!twists_.wrongHandleUri.empty()) Respond(c_, expected, nullptr, twists_.wrongHandleUri, 0);
        if (intruder_) {
            Respond(intruder_, handle, dbus_message_get_sender(m), twists_.foreignUri, 0);
            Respond(intruder_, handle, nullptr, twists_.foreignUri, 0);
        }
        answering = mode_ != Mode::WaitForClose;
        answerAt = std::chrono::steady_clock::now() + delay_;
        return handle;
    }

    // A Response on handle from connection c, to destination or to everyone: code and the
    // URI when there is one (the file chooser's "uris", the screenshot's "uri"), or what
    // arguments writes.
    void Respond(DBusConnection* c, const std::string& handle, const char* destination, const std::string& uri,
                 dbus_uint32_t code, const std::function<void(DBusMessageIter*)>& arguments = {}) {
        DBusMessage* s = dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
        if (destination) dbus_message_set_destination(s, destination);
        DBusMessageIter args, dict, entry, variant, uris;
        dbus_message_iter_init_append(s, &args);
        if (arguments) {
            arguments(&args);
        } else {
            dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
            dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
            if (!uri.empty()) {
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                const char* key = screenshot_ ? "uri" : "uris";
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, screenshot_ ? "s" : "as", &variant);
                const char* p = uri.c_str();
                if (screenshot_) {
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &p);
                } else {
                    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
                    dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &p);
                    dbus_message_iter_close_container(&variant, &uris);
                }
                dbus_message_iter_close_container(&entry, &variant);
                dbus_message_iter_close_container(&dict, &entry);
            }
            dbus_message_iter_close_container(&args, &dict);
        }
        dbus_connection_send(c, s, nullptr);
        dbus_message_unref(s);
        dbus_connection_flush(c);
    }

    Mode mode_;
    std::string uri_;
    std::chrono::milliseconds delay_;
    Twists twists_;
    DBusConnection* c_ = nullptr;
    DBusConnection* intruder_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false}, closed_{false};
    bool screenshot_ = false;  // the latest request was a Screenshot
    std::mutex mutex_;
    std::map<std::string, std::string> seen_;
};

}  // namespace portal_test
