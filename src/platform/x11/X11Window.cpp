#include "platform/x11/X11Window.h"

namespace plat {

void X11Window::Show(bool mappedAtOnce, Clock::time_point now) {
    life = mappedAtOnce ? X11Life::Mapped : X11Life::MapAsked;
    mapShown = mapAsked = now;
}

void X11Window::Hide() {
    // A window the server has not mapped is off the screen already, unless the manager framed it.
    life = life == X11Life::Mapped || reparented ? X11Life::UnmapPending : X11Life::Hidden;
}

void X11Window::Lost(Clock::time_point since) {
    life = X11Life::MapAsked;
    mapShown = mapAsked = since;
}

void X11Window::MapSeen() {
    if (Shown()) life = X11Life::Mapped;
}

void X11Window::UnmapSeen() {
    if (Shown())
        life = X11Life::Iconic;
    else if (life == X11Life::UnmapPending && !reparented)
        life = X11Life::Hidden;
}

void X11Window::ReparentSeen(bool framed) {
    reparented = framed;
    // Back on the root after a hide: the manager has let the window and its frame go.
    if (!framed && life == X11Life::UnmapPending) life = X11Life::Hidden;
}

void X11Window::UnmapSettled() {
    if (life == X11Life::UnmapPending) life = X11Life::Hidden;
}

void X11Window::WantGrab() {
    if (grab == X11Grab::Idle) grab = X11Grab::Pending;
}

}  // namespace plat
