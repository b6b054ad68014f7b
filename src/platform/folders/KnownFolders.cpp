// The user's folders on Windows: the system knows them, also where the user moved them, and
// their paths may hold any character.
#include "platform/folders/UserFolders.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

// shlobj.h needs the declarations of windows.h.
#include <knownfolders.h>
#include <shlobj.h>

namespace plat {

std::string UserPicturesFolder() {
    for (const KNOWNFOLDERID& id : {FOLDERID_Pictures, FOLDERID_Profile}) {
        PWSTR path = nullptr;
        std::string folder;
        if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = FromWide(path);
        CoTaskMemFree(path);
        if (!folder.empty()) return folder;
    }
    return {};
}

}  // namespace plat
