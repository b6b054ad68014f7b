// The X connection set-up, gone through once before Xlib connects, with a deadline: Xlib
// waits for ever on a server that takes the connection and never answers. It also tells
// what really happened when the display cannot be used.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace plat {

class X11Handshake {
public:
    enum class Result {
        Accepted,   // an X server answered and let us in
        Refused,    // an X server answered and said no (message: its reason)
        Undecided,  // refused, but Xlib may have a way in that we cannot try (XDM authorization)
        Failed,     // anything else: the message says what
    };

    // Where a display name says to connect: "[protocol/][host]:number[.screen]", or a socket's
    // path followed by ":number".
    struct Address {
        bool local = true;       // a Unix socket; otherwise TCP to host
        std::string host;        // for TCP
        std::string socketPath;  // for local: a path of its own, or empty for the standard one
        int number = 0;
    };
    static bool ParseDisplayName(const std::string& name, Address& address);

    // Connects to display, sends the set-up request with the authorization Xlib would send,
    // and reads the answer, all within bound.
    static X11Handshake Try(const std::string& display, std::chrono::milliseconds bound);

    Result result = Result::Failed;
    std::string message;  // why it failed, to follow "cannot open the X display "NAME": "

    // The accepted connection, held until Xlib has made its own: a server with no other
    // client resets itself when its last one leaves.
    std::shared_ptr<const int> connection;
};

}  // namespace plat
