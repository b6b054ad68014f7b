// UTF-8 <-> UTF-16 for the wide Win32 calls, through the one UTF-8 codec of the platform.
#pragma once

#include <string>
#include <string_view>

namespace plat {

std::wstring ToWide(std::string_view utf8);
std::string FromWide(std::wstring_view utf16);  // an unpaired surrogate becomes U+FFFD

// The system's text for an error code, as the system words it (with its period and line break).
std::string SystemErrorText(unsigned long code);

}  // namespace plat
