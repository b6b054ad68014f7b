#include "platform/CloseSignals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace plat {

namespace {

volatile sig_atomic_t signalled = 0;
pid_t catcher = 0;

void OnSignal(int sig) {
    // A child forked since (the clipboard's keeper) ends as the signal's default says.
    if (getpid() != catcher) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    signalled = 1;
}

}  // namespace

void CatchCloseSignals() {
    catcher = getpid();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait in progress returns at once and the loop sees the request.
    // A signal the program was started with ignored (SIGINT behind "&" in a script) stays so.
    for (const int sig : {SIGTERM, SIGINT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
    }
}

bool CloseSignalled() {
    if (!signalled) return false;
    signalled = 0;
    return true;
}

}  // namespace plat
