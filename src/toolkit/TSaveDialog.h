// The save dialog component: its settings, and Execute, which shows the desktop's own save
// dialog when there is one and the library's own otherwise.
#pragma once

#include <string>
#include <vector>

#include "toolkit/TComponent.h"

namespace vcl {

struct TOpenOptions {
    bool ofOverwritePrompt = false;  // ask before an existing file is replaced
    bool ofHideReadOnly = false;     // no read-only check box (the library's dialog never has one)
    bool ofEnableSizing = false;     // the dialog can be resized
};

class TSaveDialog : public TComponent {
public:
    explicit TSaveDialog(TComponent* owner);

    std::string Title;
    std::string Filter;      // "description|patterns|description|patterns", patterns joined by ";"
    int FilterIndex = 1;     // 1-based
    std::string DefaultExt;  // without the dot
    TOpenOptions Options;
    std::string FileName;  // after a confirmed dialog: the full path chosen

    // Modal to the whole program; true when the user confirmed a file.
    bool Execute();

    struct FilterEntry {
        std::string description;
        std::vector<std::string> patterns;
    };
    std::vector<FilterEntry> Filters() const;
    // The name with ".DefaultExt" added when its last part has no extension.
    std::string WithDefaultExt(const std::string& path) const;
    // With ofOverwritePrompt and an existing file: the Yes/No question; true to go ahead.
    bool ConfirmReplace(const std::string& path) const;
    // Where the dialog opens: the folder of the last file chosen, the first time the user's
    // pictures folder.
    std::string StartFolder() const;

private:
    bool ExecuteNative(bool& confirmed);  // false when the desktop has no dialog of its own
};

// Whether name matches pattern: "*" any run, "?" one character; ASCII letters match either case.
bool MatchesPattern(const std::string& name, const std::string& pattern);

}  // namespace vcl
