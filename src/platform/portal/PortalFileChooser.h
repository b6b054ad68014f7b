// The desktop's own save dialog through the XDG desktop portal (org.freedesktop.portal.FileChooser
// on the session bus). The caller's loop keeps running while the user is in the dialog.
#pragma once

#include <chrono>
#include <string>

#include "platform/Platform.h"
#include "platform/portal/PortalRequest.h"

namespace plat {

class PortalFileChooser {
public:
    enum class Outcome { NoPortal, Chosen, Cancelled };

    // The bus to use; empty: no bus, so no portal.
    explicit PortalFileChooser(std::string busAddress = SessionBusAddress());

    // How long the bus and the portal together may take to accept the request at all:
    // connecting, registering and the portal's reply to the call.
    std::chrono::milliseconds answerTimeout{5000};

    // The caller's message loop while the dialog is up (PortalRequest::Loop).
    using Loop = PortalRequest::Loop;

    // Shows the dialog over parentWindow ("x11:<hex id>", or empty) and waits for the user
    // in the caller's loop. NoPortal when no bus or no portal answers in time, or when the
    // portal leaves the bus or lets go of its name before it answers.
    Outcome SaveFile(const SaveDialogRequest& request, const std::string& parentWindow, std::string& path,
                     const Loop& loop);

    // The session bus's address from the environment, or its standard socket in
    // $XDG_RUNTIME_DIR; empty when neither is there (no bus is ever started for us).
    static std::string SessionBusAddress();

private:
    std::string address_;
};

}  // namespace plat
