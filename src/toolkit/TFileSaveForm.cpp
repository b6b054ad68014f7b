/*
 * Builds a modal save form from a TSaveDialog's title, sizing option, filter and start values. The
 * constructor makes the controls with empty bounds, then Arrange places them from the client size
 * (again on each WM_SIZE) and FinishCreate scales the form and creates its window. OpenFolder
 * normalizes a folder and Refresh lists it into entries_, whose order matches the list box items,
 * so an item index is also an entries_ index. Accept turns the name box into a full path, asks
 * before a file is replaced, and sets ModalResult, which ends the modal loop that Execute runs.
 */
#include "toolkit/TFileSaveForm.h"

#include <algorithm>
#include <filesystem>

#include "toolkit/Desktop.h"
#include "toolkit/Layout.h"
#include "toolkit/LocalText.h"
#include "toolkit/PixelScale.h"
#include "toolkit/TSaveDialog.h"

namespace vcl {

namespace fs = std::filesystem;

namespace {

// The client size before the system-text scaling in FinishCreate.
const int kDesignWidth = 430, kDesignHeight = 290;

// Strips only spaces and tabs: "  a.txt\t" gives "a.txt", and an all-blank string gives an empty
// one.
std::string Trim(const std::string& s) {
    const std::size_t from = s.find_first_not_of(" \t");
    if (from == std::string::npos) return {};
    return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

// Folds only ASCII A–Z; other bytes compare as they are, so "Abc" sorts before "abd".
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
    });
}

// The controls are placed by Arrange once the form has its size.
template <class T>
T* Make(TFileSaveForm* form, const char* name, const std::string& caption = "") {
    // The form is both owner and parent; Arrange sets the real bounds later.
    auto* c = vcl::Make<T>(form, form, name, {0, 0, 0, 0});
    if (!caption.empty()) c->SetCaption(caption);
    return c;
}

}  // namespace

TFileSaveForm::TFileSaveForm(TComponent* owner, const TSaveDialog& dialog) : TForm(owner), dialog_(dialog) {
    Name = "FileSaveForm";
    // Quiet because the window does not exist yet, so there is nothing to retitle.
    SetCaptionQuiet(dialog.Title.empty() ? LocalText("Save As", "另存为") : dialog.Title);
    BorderStyle = dialog.Options.ofEnableSizing ? TFormBorderStyle::bsSizeable : TFormBorderStyle::bsDialog;
    BorderIcons = {true, false, dialog.Options.ofEnableSizing};
    Position = TPosition::poScreenCenter;
    ModalDialog = true;
    SetBoundsQuiet(0, 0, kDesignWidth, kDesignHeight);

    FolderLabel = Make<TLabel>(this, "FolderLabel", LocalText("Save in:", "保存在:"));
    FolderText = Make<TLabel>(this, "FolderText");
    FolderText->SetColor(clWindow);
    UpButton = Make<TButton>(this, "UpButton", LocalText("&Up", "向上(&U)"));
    UpButton->OnClick = [this](TObject&) { GoUp(); };
    Files = Make<TListBox>(this, "Files");
    // Clicking a folder leaves the name box as it is; only file names are copied into it.
    Files->OnClick = [this](TObject&) {
        const int i = Files->ItemIndex();
        if (i >= 0 && !entries_[static_cast<std::size_t>(i)].folder)
            NameEdit->SetText(entries_[static_cast<std::size_t>(i)].name);
    };
    Files->OnDblClick = [this](TObject&) { OpenEntry(); };
    Files->OnDrawItem = [this](TCanvas& c, int i, const TRect& r, bool) { DrawEntry(c, i, r); };
    NameLabel = Make<TLabel>(this, "NameLabel", LocalText("File name:", "文件名:"));
    NameEdit = Make<TEdit>(this, "NameEdit");
    TypeLabel = Make<TLabel>(this, "TypeLabel", LocalText("Save as type:", "保存类型:"));
    TypeText = Make<TLabel>(this, "TypeText");
    SaveButton = Make<TButton>(this, "SaveButton", LocalText("&Save", "保存(&S)"));
    SaveButton->Default = true;
    SaveButton->OnClick = [this](TObject&) { Accept(); };
    CancelButton = Make<TButton>(this, "CancelButton", LocalText("Cancel", "取消"));
    CancelButton->Cancel = true;
    CancelButton->ModalResult = TModalResult::mrCancel;

    const auto filters = dialog.Filters();
    if (!filters.empty()) {
        // FilterIndex counts from 1. A value of 0 or below selects the first filter, and 5 with
        // two filters is clamped to the second.
        const std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(dialog.FilterIndex, 1)) - 1, 0,
                                                      filters.size() - 1);
        TypeText->SetCaption(filters[i].description);
        patterns_ = filters[i].patterns;
    }

    // Lays the controls out at the design size first, so the scaling in FinishCreate applies to a
    // placed layout.
    Arrange();
    FinishCreate();

    // The previous choice in the name box, whole; the folder it names, or the user's pictures.
    const std::string start = dialog.StartFolder();
    // An empty start folder gives the root.
    OpenFolder(start.empty() ? "/" : start);
    // SetText selects the whole name, so the user's first keystroke replaces it.
    NameEdit->SetText(dialog.FileName);
    SetActiveControl(NameEdit);
}

// Every control is placed from the client width and height, with the buttons anchored to the right
// and bottom edges. At 430x290 the Up button starts at x = 372, the folder text ends at 364, and
// the list is 180 high.
void TFileSaveForm::Arrange() {
    const int w = Width(), h = Height();
    FolderLabel->SetBounds(8, 12, 70, 15);
    FolderText->SetBounds(80, 10, w - 80 - 8 - 58, 17);
    UpButton->SetBounds(w - 8 - 50, 7, 50, 23);
    Files->SetBounds(8, 36, w - 16, h - 36 - 74);
    NameLabel->SetBounds(8, h - 63, 80, 15);
    NameEdit->SetBounds(90, h - 66, w - 90 - 8 - 83, 21);
    TypeLabel->SetBounds(8, h - 31, 80, 15);
    TypeText->SetBounds(90, h - 31, w - 90 - 8 - 83, 15);
    SaveButton->SetBounds(w - 8 - 75, h - 67, 75, 23);
    CancelButton->SetBounds(w - 8 - 75, h - 35, 75, 23);
}

plat::LRESULT TFileSaveForm::HandleMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // Backspace in the file list goes up a folder, and it is used here before the form's own key
    // handling sees it.
    if (message == plat::WM_KEYDOWN && wParam == plat::VK_BACK && ActiveControl() == Files) {
        GoUp();
        return 0;
    }
    const plat::LRESULT result = TForm::HandleMessage(message, wParam, lParam);
    // Runs after the base handler, because SyncClientSize there updates Width and Height first.
    if (message == plat::WM_SIZE) Arrange();
    return result;
}

bool TFileSaveForm::Execute() {
    // ShowModal moves the focus to this form, so the window that had it before is given it back
    // afterwards.
    const plat::HWND focus = Desktop().GetFocus();
    const bool ok = ShowModal() == TModalResult::mrOk;
    if (focus) Desktop().SetFocus(focus);
    return ok;
}

void TFileSaveForm::OpenFolder(const std::string& folder) {
    std::error_code ec;
    // A relative folder is resolved against the process's current directory. On error the current
    // folder and list stay as they were.
    fs::path p = fs::absolute(folder, ec).lexically_normal();
    if (ec) return;
    std::string text = p.string();
    // lexically_normal keeps a trailing slash ("/home/a/"), which is removed except when the
    // folder is "/" itself.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    folder_ = text;
    FolderText->SetCaption(folder_);
    Refresh();
}

void TFileSaveForm::GoUp() {
    const fs::path parent = fs::path(folder_).parent_path();
    // The parent of "/" is "/", so the equality test stops at the root.
    if (!parent.empty() && parent.string() != folder_) OpenFolder(parent.string());
}

void TFileSaveForm::Refresh() {
    std::vector<Entry> folders, files;
    std::error_code ec;
    // A folder that cannot be read shows as empty: it may still be written to.
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names starting with a dot are not listed.
        if (name.empty() || name[0] == '.') continue;
        std::error_code kind;
        // An error while testing the kind counts as "not a folder", so the entry is then treated
        // as a file.
        if (it->is_directory(kind)) {
            folders.push_back({name, true});
        } else if (std::any_of(patterns_.begin(), patterns_.end(),
                               [&](const std::string& p) { return MatchesPattern(name, p); }) ||
                   patterns_.empty()) {
            // A file is listed when it matches any pattern, or always when the filter has no
            // patterns.
            files.push_back({name, false});
        }
    }
    auto byName = [](const Entry& a, const Entry& b) { return LessNoCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries_ = std::move(folders);
    // Folders come first, then files, each sorted without regard to ASCII case.
    entries_.insert(entries_.end(), files.begin(), files.end());
    std::vector<std::string> names;
    for (const Entry& e : entries_) names.push_back(e.name);
    Files->SetItems(std::move(names));
}

void TFileSaveForm::OpenEntry() {
    const int i = Files->ItemIndex();
    if (i < 0) return;
    // The index is valid for entries_ because Refresh filled the list items in the same order.
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    if (e.folder) {
        OpenFolder((fs::path(folder_) / e.name).string());
        return;
    }
    NameEdit->SetText(e.name);
    Accept();
}

void TFileSaveForm::Accept() {
    const std::string text = Trim(NameEdit->Text());
    if (text.empty()) return;
    fs::path p(text);
    // A relative name is taken inside the shown folder, so "docs/x.png" in "/home/a" becomes
    // "/home/a/docs/x.png". An absolute path is used as typed.
    if (p.is_relative()) p = fs::path(folder_) / p;
    p = p.lexically_normal();
    std::error_code ec;
    // A name that resolves to an existing folder opens it instead of being saved: ".." in
    // "/home/a" normalizes to "/home/" and opens "/home". The name box is then cleared.
    if (fs::is_directory(p, ec)) {
        OpenFolder(p.string());
        NameEdit->SetText("");
        return;
    }
    // A path that ends in a separator but names no existing folder has no file name and is
    // ignored.
    if (!p.has_filename()) return;
    const std::string path = dialog_.WithDefaultExt(p.string());
    if (!dialog_.ConfirmReplace(path)) {
        // Back to the name, selected, for another one.
        Desktop().SetFocus(Handle());
        SetActiveControl(NameEdit);
        // Setting the same text selects all of it again and puts the caret at the end.
        NameEdit->SetText(NameEdit->Text());
        return;
    }
    chosen_ = path;
    // A non-none ModalResult ends the loop in ShowModal, and Execute then returns true.
    ModalResult = TModalResult::mrOk;
}

void TFileSaveForm::DrawEntry(TCanvas& c, int index, const TRect& r) {
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    // The icons are 16x13 marks at 96 dpi, shown at the list's scale.
    const int m = Files->ScaleM(), d = Files->ScaleD();
    const int x = r.left + PictureSize(2, m, d), y = r.top + (r.Height() - PictureSize(12, m, d)) / 2;
    DrawScaledMark(c, x, y, 16, 13, m, d, [folder = e.folder](TCanvas& mark) {
        mark.Brush.Color = clBlack;
        if (folder) {
            // A yellow folder with its tab.
            mark.FrameRect({0, 2, 16, 12});
            mark.FrameRect({0, 0, 7, 3});
            mark.Brush.Color = clYellow;
            mark.FillRect({1, 3, 15, 11});
            mark.FillRect({1, 1, 6, 2});
        } else {
            // A white page.
            mark.FrameRect({2, 0, 13, 13});
            mark.Brush.Color = clWhite;
            mark.FillRect({3, 1, 12, 12});
        }
    });
    // The name starts 20 design pixels right of the icon's left edge: the 16-pixel icon plus a
    // 4-pixel gap.
    c.TextOut(x + PictureSize(16 + 4, m, d), r.top + (r.Height() - c.TextHeight("Wg")) / 2, e.name);
}

}  // namespace vcl
