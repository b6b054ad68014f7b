// The form library's errors: one base class, with the class library's messages.
#pragma once

#include <stdexcept>
#include <string>

namespace vcl {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EClipboardException : public Exception {
public:
    EClipboardException() : Exception("Cannot open clipboard") {}
};

class EOutOfResources : public Exception {
public:
    // The system's text, or the library's own when the system gives none.
    explicit EOutOfResources(const std::string& systemText = "")
        : Exception(systemText.empty() ? "Out of system resources" : systemText) {}
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EWriteError : public Exception {
public:
    EWriteError() : Exception("Stream write error") {}
};

// The text of the default error box: the message with "." added, unless it is empty or its
// last character's code is at or below that of "."; a message ending in a multi-byte
// (non-ASCII) character always gets the period.
std::string ErrorBoxText(const std::string& message);

}  // namespace vcl
