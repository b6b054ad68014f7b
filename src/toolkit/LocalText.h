// The form library's own words (dialog labels, button captions, questions) in the user's
// language, as the system's own dialogs speak it: Chinese where the user's messages are
// Chinese, English otherwise. Error messages stay the class library's, in English.
#pragma once

namespace vcl {

const char* LocalText(const char* english, const char* chinese);

}  // namespace vcl
