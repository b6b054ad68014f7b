/*
 * Returns the Chinese string when the desktop's messages locale starts with "zh", otherwise the
 * English one.
 */
#include "toolkit/LocalText.h"

#include "toolkit/Desktop.h"

namespace vcl {

const char* LocalText(const char* english, const char* chinese) {
    return Desktop().MessagesLocale().starts_with("zh") ? chinese : english;
}

}  // namespace vcl
