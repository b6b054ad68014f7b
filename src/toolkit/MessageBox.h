// The library's own modal message box: an icon, the text, one OK button.
#pragma once

#include <string>

namespace vcl {

enum class TMsgIcon { None, Stop };

void MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon);

}  // namespace vcl
