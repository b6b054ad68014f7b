#include "toolkit/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "toolkit/Desktop.h"
#include "toolkit/TApplication.h"
#include "toolkit/TButton.h"
#include "toolkit/TForm.h"
#include "toolkit/TImage.h"
#include "toolkit/TLabel.h"

namespace vcl {

namespace {

// A red disc with a white cross, the stop sign of the classic look.
void DrawStopIcon(TCanvas& c) {
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
            TColor col = clBtnFace;
            if (r <= 15.0) col = r > 13.8 ? clMaroon : clRed;
            if (r <= 10.5 && (std::abs(dx - dy) < 2.2 || std::abs(dx + dy) < 2.2)) col = clWhite;
            c.SetPixel(x, y, col);
        }
}

class TMessageForm : public TForm {
public:
    TMessageForm(TComponent* owner, const std::string& text, const std::string& caption, TMsgIcon icon)
        : TForm(owner) {
        BorderStyle = TFormBorderStyle::bsDialog;
        BorderIcons = {true, false, false};
        Position = TPosition::poScreenCenter;
        SetCaptionQuiet(caption);
        auto& fonts = Desktop().Fonts();
        auto spec = Font.Spec();
        int lineHeight = fonts.Metrics(spec).Height();

        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (lines.empty()) lines.emplace_back();

        int textLeft = 14, textWidth = 0;
        if (icon == TMsgIcon::Stop) {
            auto* image = new TImage(this, this);
            image->SetBounds(14, 14, 32, 32);
            DrawStopIcon(image->Canvas());
            textLeft = 14 + 32 + 14;
        }
        int textTop = 14 + std::max(0, (32 - lineHeight * static_cast<int>(lines.size())) / 2);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto* label = new TLabel(this, this);
            label->SetBounds(textLeft, textTop + static_cast<int>(i) * lineHeight, 0, 0);
            label->Transparent = true;
            label->SetCaption(lines[i]);
            label->SetAutoSize(true);
            textWidth = std::max(textWidth, label->Width());
        }
        int bodyBottom = std::max(14 + 32, textTop + lineHeight * static_cast<int>(lines.size()));
        int width = std::max(textLeft + textWidth + 20, 75 + 28);
        auto* ok = new TButton(this, this);
        ok->Name = "OK";
        ok->SetCaption("OK");
        ok->SetBounds((width - 75) / 2, bodyBottom + 14, 75, 23);
        ok->Default = ok->Cancel = true;
        ok->ModalResult = TModalResult::mrOk;
        SetBoundsQuiet(0, 0, width, bodyBottom + 14 + 23 + 12);
        FinishCreate();
        SetActiveControl(ok);
    }
};

}  // namespace

void MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon) {
    auto* form = new TMessageForm(Application, text, caption, icon);
    form->ShowModal();
    delete form;
}

}  // namespace vcl
