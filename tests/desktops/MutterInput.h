// Input on GNOME for the desktop tests, through mutter's remote desktop (org.gnome.Mutter.
// RemoteDesktop on the session bus): one session, tied to a screen cast so that pointer moves
// can be absolute. Mutter makes the session's devices on their first use and may lose the
// first event: keep one session for the whole test and warm it up before anything counts.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SourcePump.h"
#include "platform/dbus/DBusArgs.h"
#include "platform/dbus/DBusLink.h"

namespace desktops {

// Mutter's remote desktop: a session with a screen cast of the primary monitor, whose stream
// names the monitor that absolute pointer moves are in.
class MutterInput {
public:
    MutterInput() {
        link_ = plat::DBusLink::Open(plat::DBusLink::SessionBusAddress(), error_);
        if (!link_) return;
        error_ = "no answer";
        plat::dbus::Message reply = Call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                         "org.gnome.Mutter.RemoteDesktop", "CreateSession", {});
        if (!reply || !(session_ = Path(reply.get())).size()) return;
        const std::string id = SessionId();
        reply = Call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                     "CreateSession", [&](DBusMessageIter* args) {
                         plat::dbus::Options o(args);
                         o.Add("remote-desktop-session-id", "s",
                               [&](DBusMessageIter* v) { plat::dbus::AppendString(v, id); });
                         o.Close();
                     });
        if (!reply) return;
        const std::string cast = Path(reply.get());
        reply = Call("org.gnome.Mutter.ScreenCast", cast, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                     [](DBusMessageIter* args) {
                         plat::dbus::AppendString(args, "");
                         plat::dbus::Options(args).Close();
                     });
        if (!reply) return;
        stream_ = Path(reply.get());
        ready_ = Session("Start", {}) != nullptr;
    }
    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }

    bool MoveTo(plat::TPoint p) {
        return Session("NotifyPointerMotionAbsolute", [&](DBusMessageIter* args) {
                   plat::dbus::AppendString(args, stream_);
                   plat::dbus::AppendBasic<double>(args, DBUS_TYPE_DOUBLE, p.x);
                   plat::dbus::AppendBasic<double>(args, DBUS_TYPE_DOUBLE, p.y);
               }) != nullptr;
    }
    // A key pressed or released, by its keysym.
    bool KeyDown(std::uint32_t keysym, bool down) {
        return Session("NotifyKeyboardKeysym", [&](DBusMessageIter* args) {
                   plat::dbus::AppendBasic<dbus_uint32_t>(args, DBUS_TYPE_UINT32, keysym);
                   plat::dbus::AppendBasic<dbus_bool_t>(args, DBUS_TYPE_BOOLEAN, down);
               }) != nullptr;
    }
    bool Key(std::uint32_t keysym) { return KeyDown(keysym, true) && KeyDown(keysym, false); }
    // A button (evdev's code, BTN_LEFT for the left one) pressed or released.
    bool Button(std::int32_t button, bool down) {
        return Session("NotifyPointerButton", [&](DBusMessageIter* args) {
                   plat::dbus::AppendBasic<dbus_int32_t>(args, DBUS_TYPE_INT32, button);
                   plat::dbus::AppendBasic<dbus_bool_t>(args, DBUS_TYPE_BOOLEAN, down);
               }) != nullptr;
    }

private:
    static std::string Path(DBusMessage* m) {
        const char* path = nullptr;
        return dbus_message_get_args(m, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID) ? path : "";
    }
    plat::dbus::Message Call(const char* service, const std::string& path, const char* interface, const char* method,
                             const std::function<void(DBusMessageIter*)>& fill) {
        plat::dbus::Message m(dbus_message_new_method_call(service, path.c_str(), interface, method));
        DBusMessageIter args;
        dbus_message_iter_init_append(m.get(), &args);
        if (fill) fill(&args);
        plat::dbus::Message reply = Await(*link_, std::move(m), error_);
        if (!reply) error_ = std::string(method) + ": " + error_;
        return reply;
    }
    plat::dbus::Message Session(const char* method, const std::function<void(DBusMessageIter*)>& fill) {
        return Call("org.gnome.Mutter.RemoteDesktop", session_, "org.gnome.Mutter.RemoteDesktop.Session", method, fill);
    }
    std::string SessionId() {
        plat::dbus::Message reply = Call("org.gnome.Mutter.RemoteDesktop", session_, "org.freedesktop.DBus.Properties",
                                         "Get", [](DBusMessageIter* args) {
                                             plat::dbus::AppendString(args, "org.gnome.Mutter.RemoteDesktop.Session");
                                             plat::dbus::AppendString(args, "SessionId");
                                         });
        DBusMessageIter it, v;
        if (!reply || !dbus_message_iter_init(reply.get(), &it) ||
            dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
            return {};
        dbus_message_iter_recurse(&it, &v);
        if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_STRING) return {};
        const char* id = nullptr;
        dbus_message_iter_get_basic(&v, &id);
        return id;
    }

    std::unique_ptr<plat::DBusLink> link_;
    std::string error_, session_, stream_;
    bool ready_ = false;
};

}  // namespace desktops
