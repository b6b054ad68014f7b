#include "platform/win32/Win32SaveDialog.h"

#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

namespace plat {

namespace {

// "*.bmp;*.dib" gives "bmp": the dialog adds it to a name typed without an extension.
std::wstring DefaultExtension(const SaveDialogRequest& request) {
    if (request.filters.empty()) return {};
    const auto& f = request.filters[std::min(request.filterIndex, request.filters.size() - 1)];
    std::string first = f.patterns.substr(0, f.patterns.find(';'));
    if (first.rfind("*.", 0) != 0 || first.find_first_of("*?", 2) != std::string::npos) return {};
    return ToWide(first.substr(2));
}

}  // namespace

NativeDialogResult RunSaveFileDialog(const SaveDialogRequest& request, std::string& path) {
    std::wstring filter;
    for (const auto& f : request.filters) {
        filter += ToWide(f.description);
        filter += L'\0';
        filter += ToWide(f.patterns);
        filter += L'\0';
    }
    filter += L'\0';
    const std::wstring title = ToWide(request.title);
    const std::wstring ext = DefaultExtension(request);
    const std::wstring folder = ToWide(request.folder);

    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring previous = ToWide(request.fileName);
    if (previous.size() < name.size()) std::copy(previous.begin(), previous.end(), name.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = reinterpret_cast<::HWND>(request.owner);
    ofn.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex + 1);
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    // A name in a folder that does not exist comes back to the program, whose own box says
    // why the file cannot be made.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    if (GetSaveFileNameW(&ofn)) {
        path = FromWide(name.data());
        return NativeDialogResult::Ok;
    }
    // A dialog that could not be made at all leaves the choice to the form library's own.
    return CommDlgExtendedError() == 0 ? NativeDialogResult::Cancelled : NativeDialogResult::NotAvailable;
}

}  // namespace plat
