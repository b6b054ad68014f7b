// The desktop's own save dialog through the XDG desktop portal (org.freedesktop.portal.FileChooser
// on the session bus). The caller's loop keeps running while the user is in the dialog.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/Platform.h"

namespace plat {

class PortalFileChooser {
public:
    enum class Outcome { NoPortal, Chosen, Cancelled };

    // The bus to use; empty: no bus, so no portal.
    explicit PortalFileChooser(std::string busAddress = SessionBusAddress());

    // How long the portal may take to accept the request at all, and the longest wait
    // between two calls of idle.
    std::chrono::milliseconds answerTimeout{5000};
    std::chrono::milliseconds slice{10};

    // Shows the dialog over parentWindow ("x11:<hex id>", or empty) and waits for the user,
    // calling idle meanwhile; idle answers false when the program is to end, which closes the
    // dialog. NoPortal when no bus or no portal answers in time.
    Outcome SaveFile(const SaveDialogRequest& request, const std::string& parentWindow, std::string& path,
                     const std::function<bool()>& idle);

    // The session bus's address from the environment, or its standard socket in
    // $XDG_RUNTIME_DIR; empty when neither is there (no bus is ever started for us).
    static std::string SessionBusAddress();

private:
    std::string address_;
};

}  // namespace plat
