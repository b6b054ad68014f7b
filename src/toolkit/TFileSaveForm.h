// The library's own save dialog: the folder's subfolders and the files that match the filter,
// a name box that takes a name or a whole path, and the question before a file is replaced.
#pragma once

#include <string>
#include <vector>

#include "toolkit/TButton.h"
#include "toolkit/TEdit.h"
#include "toolkit/TForm.h"
#include "toolkit/TLabel.h"
#include "toolkit/TListBox.h"

namespace vcl {

class TSaveDialog;

class TFileSaveForm : public TForm {
public:
    TFileSaveForm(TComponent* owner, const TSaveDialog& dialog);

    bool Execute();  // true when a file was chosen
    const std::string& ChosenPath() const { return chosen_; }
    const std::string& Folder() const { return folder_; }
    void OpenFolder(const std::string& folder);
    void GoUp();
    void Accept();  // what Enter in the name box and the Save button do

    TLabel* FolderLabel;
    TLabel* FolderText;
    TButton* UpButton;
    TListBox* Files;
    TLabel* NameLabel;
    TEdit* NameEdit;
    TLabel* TypeLabel;
    TLabel* TypeText;
    TButton* SaveButton;
    TButton* CancelButton;

    plat::LRESULT HandleMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    struct Entry {
        std::string name;
        bool folder;
    };
    void Arrange();
    void Refresh();
    void OpenEntry();
    void DrawEntry(TCanvas& canvas, int index, const TRect& rect);

    const TSaveDialog& dialog_;
    std::vector<std::string> patterns_;
    std::string folder_, chosen_;
    std::vector<Entry> entries_;
};

}  // namespace vcl
