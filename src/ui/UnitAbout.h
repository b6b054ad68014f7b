// The About window: the version, the maker's credit and a short usage help in an editable
// box. Modeless; made afresh each time "?" opens it and freed when it closes.
#pragma once

#include "toolkit/TButton.h"
#include "toolkit/TForm.h"
#include "toolkit/TImage.h"
#include "toolkit/TLabel.h"
#include "toolkit/TMemo.h"

namespace ui {

using namespace vcl;

class TFrmAbout : public TForm {
public:
    explicit TFrmAbout(TComponent* owner);
    ~TFrmAbout() override;

    TImage* Image1;
    TLabel* Label2;
    TLabel* Label1;
    TMemo* Memo1;
    TButton* Button1;

    void Button1Click(TObject& sender);
    void FormClose(TObject& sender, TCloseAction& action);
};

// The open About window, or nullptr while none is open.
extern TFrmAbout* FrmAbout;

// The memo's text as every new About window starts with it, one entry a line.
const std::vector<std::string>& AboutText();

}  // namespace ui
