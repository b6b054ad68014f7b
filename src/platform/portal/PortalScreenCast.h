// A cast of one monitor through the desktop portal (org.freedesktop.portal.ScreenCast), with
// the pointer sent as metadata beside the frames, for a desktop whose own screen sources the
// program cannot use. The portal asks the user which monitor to share, once at each start; the
// frames come as a PipeWire stream through the descriptor the portal opens for us.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dbus/DBusLink.h"
#include "platform/portal/PortalRequest.h"

namespace plat {

class PortalScreenCast {
public:
    // What a started cast hands on: the session's connection (its end comes there as the
    // session's Closed signal, from owner), the session, and the stream.
    struct Started {
        std::unique_ptr<DBusLink> link;
        std::string owner;    // the portal's unique name
        std::string session;  // the session's object path
        int pipewireFd = -1;  // the caller's to close
        std::uint32_t node = 0;
    };

    // Asks for the cast on the bus at busAddress and waits in loop for the portal and the user.
    // False, with error saying why, when there is no portal, it cannot send the pointer as
    // metadata, or the user or the portal said no.
    static bool Start(const std::string& busAddress, const PortalRequest::Loop& loop, Started& started,
                      std::string& error);

    // The session's path and Close: the portal's, for the cast's end.
    static dbus::Message CloseCall(const std::string& session);
    static constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
};

}  // namespace plat
