// The pictures folder on Windows is the one the system knows, wherever the user moved it and
// whatever its name holds, and not one made up from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Utf8Path.h"
#include "platform/folders/UserFolders.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace {

using namespace plat;
namespace fs = std::filesystem;

std::wstring KnownPictures() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}

// Where the user's folders are moved to: the value the system reads for FOLDERID_Pictures.
void MovePictures(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0, nullptr,
                              0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"My Pictures", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

TEST(PicturesFolder, IsTheKnownFolderWithItsUnicodeNameWhateverUserProfileSays) {
    const std::wstring before = KnownPictures();
    ASSERT_FALSE(before.empty());
    const fs::path moved =
        fs::temp_directory_path() / PathFromUtf8("tintorel-图片-é-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(moved);
    const fs::path profile = fs::temp_directory_path() / ("tintorel-profile-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(profile);
    const std::wstring oldProfile = _wgetenv(L"USERPROFILE") ? _wgetenv(L"USERPROFILE") : L"";

    MovePictures(moved.wstring());
    ASSERT_EQ(KnownPictures(), moved.wstring());
    _wputenv_s(L"USERPROFILE", profile.c_str());
    EXPECT_EQ(FromWide(KnownPictures()), UserPicturesFolder());
    EXPECT_EQ(Utf8FromPath(moved), UserPicturesFolder());

    MovePictures(before);
    _wputenv_s(L"USERPROFILE", oldProfile.c_str());
    EXPECT_EQ(FromWide(before), UserPicturesFolder());
    fs::remove_all(moved);
    fs::remove_all(profile);
}

}  // namespace
