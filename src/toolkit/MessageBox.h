// The library's own modal message box: an icon, the text, and an OK button or Yes and No.
#pragma once

#include <string>

#include "toolkit/TForm.h"

namespace vcl {

enum class TMsgIcon { None, Stop, Question };
enum class TMsgButtons { Ok, YesNo };

// Answers the button pressed: mrOk, or mrYes or mrNo (Esc and closing the box are a No).
TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons = TMsgButtons::Ok);

}  // namespace vcl
