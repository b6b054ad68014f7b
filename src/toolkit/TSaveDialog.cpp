/*
 * Runs a save-file dialog: the desktop's own dialog when it is available, otherwise a
 * TFileSaveForm built on the same settings. The Filter string alternates descriptions and
 * ';'-separated patterns, which Filters splits into entries. WithDefaultExt and ConfirmReplace
 * finish the chosen name, and StartFolder picks where browsing begins. MatchesPattern does
 * case-insensitive '*' and '?' matching of names.
 */
#include "toolkit/TSaveDialog.h"

#include <filesystem>

#include "platform/Utf8Path.h"
#include "platform/folders/UserFolders.h"
#include "toolkit/Desktop.h"
#include "toolkit/LocalText.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TApplication.h"
#include "toolkit/TFileSaveForm.h"
#include "toolkit/TForm.h"

namespace vcl {

namespace fs = std::filesystem;

namespace {

// Always returns at least one part: an empty text gives one empty string, and "a||b" gives "a", ""
// and "b".
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// Folds only ASCII capitals, so other bytes, including UTF-8 sequences, must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A '*' matches any run and a '?' any one byte. Runs of '*' collapse, a trailing '*' matches the
// rest, and otherwise each later start in the name is tried by recursion: "Pic.BMP" against
// "*.bmp" succeeds once the tail ".BMP" is reached.
bool Match(const char* n, const char* p) {
    for (; *p; ++p, ++n) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return true;
            for (; *n; ++n)
                if (Match(n, p)) return true;
            return false;
        }
        // Fails when the name ends before the pattern does or a literal byte differs.
        if (!*n || (*p != '?' && Lower(*p) != Lower(*n))) return false;
    }
    // The pattern is used up, so the match holds only if the name is too.
    return !*n;
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    return Match(name.c_str(), pattern.c_str());
}

TSaveDialog::TSaveDialog(TComponent* owner) : TComponent(owner) {}

std::vector<TSaveDialog::FilterEntry> TSaveDialog::Filters() const {
    std::vector<FilterEntry> entries;
    if (Filter.empty()) return entries;
    const std::vector<std::string> parts = Split(Filter, '|');
    // Parts are paired two by two, and an odd last part, a description with no patterns, is
    // dropped: "Bitmaps|*.bmp;*.dib" gives one entry with two patterns.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) entries.push_back({parts[i], Split(parts[i + 1], ';')});
    return entries;
}

std::string TSaveDialog::WithDefaultExt(const std::string& path) const {
    // Only the file name part is checked for an extension, so with DefaultExt "bmp", "photo"
    // becomes "photo.bmp" but "photo.png" is kept.
    if (DefaultExt.empty() || fs::path(path).has_extension()) return path;
    return path + "." + DefaultExt;
}

bool TSaveDialog::ConfirmReplace(const std::string& path) const {
    std::error_code ec;
    // A missing file, a failed existence check or a cleared ofOverwritePrompt means no question is
    // asked.
    if (!Options.ofOverwritePrompt || !fs::exists(path, ec)) return true;
    const std::string name = fs::path(path).filename().string();
    const std::string question =
        name + LocalText(" already exists.\nDo you want to replace it?", " 已存在。\n要替换它吗?");
    return MessageBox(question, Title, TMsgIcon::Question, TMsgButtons::YesNo) == TModalResult::mrYes;
}

std::string TSaveDialog::StartFolder() const {
    std::error_code ec;
    // Starts where the last chosen file was, if that folder still exists, and otherwise in the
    // user's pictures folder.
    const fs::path last = fs::path(FileName).parent_path();
    if (!last.empty() && fs::is_directory(last, ec)) return last.string();
    return plat::UserPicturesFolder();
}

bool TSaveDialog::Execute() {
    bool confirmed = false;
    // The built-in form is used only when the desktop reports that it has no dialog of its own.
    if (ExecuteNative(confirmed)) return confirmed;
    TFileSaveForm form(Application, *this);
    if (!form.Execute()) return false;
    FileName = form.ChosenPath();
    return true;
}

bool TSaveDialog::ExecuteNative(bool& confirmed) {
    plat::SaveDialogRequest request;
    TForm* main = Application ? Application->MainForm() : nullptr;
    request.owner = main ? main->Handle() : 0;
    request.title = Title;
    for (const FilterEntry& f : Filters()) {
        std::string patterns;
        for (const std::string& p : f.patterns) patterns += (patterns.empty() ? "" : ";") + p;
        request.filters.push_back({f.description, patterns});
    }
    // FilterIndex counts from 1, and 0 or less selects the first filter.
    request.filterIndex = FilterIndex > 0 ? static_cast<std::size_t>(FilterIndex - 1) : 0;
    request.fileName = FileName;
    request.folder = StartFolder();
    bool quit = false;
    // While the desktop's dialog is up the program's windows take no input, and messages are
    // handled as in any modal loop: timers tick, the application's filter is left out.
    request.dispatch = Application->NativeModalDispatch(quit);

    // Only windows that were enabled are disabled and recorded, so the guard below re-enables
    // exactly those on every return path.
    std::vector<plat::HWND> disabled;
    for (plat::HWND h : Application->WindowHandles())
        if (Desktop().IsWindowEnabled(h)) {
            Desktop().EnableWindow(h, false);
            disabled.push_back(h);
        }
    struct Enable {
        std::vector<plat::HWND>& handles;
        ~Enable() {
            for (plat::HWND h : handles) Desktop().EnableWindow(h, true);
        }
    } enable{disabled};

    for (;;) {
        std::string path;
        const plat::NativeDialogResult result = Desktop().ShowNativeSaveDialog(request, path);
        if (quit) Desktop().PostQuitMessage(0);  // the main loop must see it too
        if (result == plat::NativeDialogResult::NotAvailable) return false;
        // A quit during the dialog or an empty path counts as cancelling.
        if (result == plat::NativeDialogResult::Cancelled || quit || path.empty()) {
            confirmed = false;
            return true;
        }
        // The desktop's dialog asked about the name it returned; a name that only now gets
        // its extension is asked about here.
        const std::string full = WithDefaultExt(path);
        // When the user declines to replace the file, the loop shows the dialog again with the
        // extended name filled in.
        if (full == path || ConfirmReplace(full)) {
            std::error_code ec;
            const fs::path absolute = fs::absolute(plat::PathFromUtf8(full), ec);
            // The name is stored as an absolute, normalised path, or as given when that conversion
            // fails.
            FileName = ec ? full : plat::Utf8FromPath(absolute.lexically_normal());
            confirmed = true;
            return true;
        }
        request.fileName = full;
    }
}

}  // namespace vcl
