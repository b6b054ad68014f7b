/*
 * Turns a message into error-box text: "Disk full" becomes "Disk full.", while "Done." and "" stay
 * unchanged.
 */
#include "toolkit/Exceptions.h"

namespace vcl {

std::string ErrorBoxText(const std::string& message) {
    if (message.empty()) return message;
    auto last = static_cast<unsigned char>(message.back());
    if (last < 0x80 && last <= '.') return message;
    return message + ".";
}

}  // namespace vcl
