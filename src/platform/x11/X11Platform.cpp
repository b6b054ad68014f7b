#include "platform/x11/X11Platform.h"

#include <cstdio>

#include "platform/portal/PortalFileChooser.h"
#include "platform/x11/X11Desktop.h"

namespace plat {

std::unique_ptr<X11Platform> X11Platform::Open(const char* display) {
    Display* dpy = XOpenDisplay(display);
    if (!dpy) return nullptr;
    return std::make_unique<X11Desktop>(dpy);
}

NativeDialogResult X11Platform::ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) {
    char parent[32] = "";
    if (request.owner) std::snprintf(parent, sizeof parent, "x11:%lx", static_cast<unsigned long>(request.owner));
    // The program's messages go on while the user is in the portal's dialog.
    auto idle = [&] {
        TMsg msg;
        while (PeekMessage(msg))
            if (!request.dispatch(msg)) return false;
        return true;
    };
    switch (PortalFileChooser().SaveFile(request, parent, path, idle)) {
        case PortalFileChooser::Outcome::Chosen: return NativeDialogResult::Ok;
        case PortalFileChooser::Outcome::Cancelled: return NativeDialogResult::Cancelled;
        default: return NativeDialogResult::NotAvailable;
    }
}

}  // namespace plat
