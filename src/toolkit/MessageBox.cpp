#include "toolkit/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "platform/Utf8.h"
#include "toolkit/Desktop.h"
#include "toolkit/Layout.h"
#include "toolkit/LocalText.h"
#include "toolkit/PixelScale.h"
#include "toolkit/TApplication.h"
#include "toolkit/TButton.h"
#include "toolkit/TForm.h"
#include "toolkit/TLabel.h"
#include "toolkit/TextWrap.h"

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

// A blue disc with a white question mark.
void DrawQuestionIcon(TCanvas& c) {
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
            c.SetPixel(x, y, r > 15.0 ? clBtnFace : r > 13.8 ? clNavy : clBlue);
        }
    c.Font.Name = "Arial";
    c.Font.Height = -24;
    c.Font.Bold = true;
    c.Font.Color = clWhite;
    c.TextOut((32 - c.TextWidth("?")) / 2, (32 - c.TextHeight("?")) / 2, "?");
}

// The icon is painted straight into the form: the box must show even when no bitmap can be
// made, as when it reports just that.
class TIconControl : public TControl {
public:
    TIconControl(TComponent* owner, TControl* parent, TMsgIcon icon) : TControl(owner, parent), icon_(icon) {}
    void Paint(TCanvas& canvas) override {
        DrawScaledMark(canvas, 0, 0, 32, 32, ScaleM(), ScaleD(), [this](TCanvas& c) {
            if (icon_ == TMsgIcon::Stop)
                DrawStopIcon(c);
            else
                DrawQuestionIcon(c);
        });
    }

private:
    TMsgIcon icon_;
};

// Where a box is laid out: the work area, unless another program has set one too small for
// any window (a work area of a few pixels); then the primary display.
plat::TRect LayoutArea() {
    const plat::TRect area = Desktop().WorkArea();
    const plat::TSize screen = Desktop().PrimaryDisplaySize();
    if (area.Width() < screen.cx / 2 || area.Height() < screen.cy / 2) return {0, 0, screen.cx, screen.cy};
    return area;
}

// The caption of the classic look, which window managers' themes are near: a bold face a
// little taller than the text's, beside the window's icon and the minimise, maximise and
// close buttons (a manager may show all three on a box too), with their margins.
constexpr int kCaptionTextHeight = -13;
constexpr int kCaptionParts = 4 * 24 + 32;

class TMessageForm : public TForm {
public:
    TMessageForm(TComponent* owner, const std::string& text, const std::string& caption, TMsgIcon icon,
                 TMsgButtons buttons)
        : TForm(owner) {
        BorderStyle = TFormBorderStyle::bsDialog;
        BorderIcons = {true, false, false};
        ModalDialog = true;
        Position = TPosition::poScreenCenter;
        SetCaptionQuiet(caption);
        // Laid out in design pixels, as every form is, but measured with the font as it will
        // be once the form is scaled to this desktop, so no scaled line outgrows the box.
        const int here = ScaledTextHeight(), design = DesignTextHeight;
        auto toDesign = [&](int pixels) { return (pixels * design + here - 1) / here; };
        auto& fonts = Desktop().Fonts();
        auto spec = Font.Spec();
        spec.height = ScaleInt(spec.height, here, design);
        const int lineHeight = toDesign(fonts.Metrics(spec).Height());

        int textLeft = 14, textWidth = 0;
        if (icon != TMsgIcon::None) {
            auto* image = new TIconControl(this, this, icon);
            image->SetBounds(14, 14, 32, 32);
            textLeft = 14 + 32 + 14;
        }
        // Long lines wrap, as the system's box does, so the box fits in the work area: it is
        // at most three quarters of its width.
        const int wrapWidth = std::max(here, LayoutArea().Width() * 3 / 4 - ScaleInt(textLeft + 20, here, design));
        std::map<char32_t, int> widths;
        auto charWidth = [&](char32_t ch) {
            auto [it, fresh] = widths.try_emplace(ch, 0);
            if (fresh) it->second = fonts.TextWidth(spec, plat::EncodeUtf8(std::u32string(1, ch)));
            return it->second;
        };
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::u32string chars = plat::DecodeUtf8(line);
            for (const WrapRow& r : WrapLine(chars, wrapWidth, charWidth))
                lines.push_back(plat::EncodeUtf8(std::u32string_view(chars).substr(
                    static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.end - r.start))));
        }
        if (lines.empty()) lines.emplace_back();

        int textTop = 14 + std::max(0, (32 - lineHeight * static_cast<int>(lines.size())) / 2);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto* label = new TLabel(this, this);
            label->SetBounds(textLeft, textTop + static_cast<int>(i) * lineHeight, 0, 0);
            label->Transparent = true;
            label->SetCaption(lines[i]);
            label->SetAutoSize(true);
            textWidth = std::max(textWidth, toDesign(fonts.TextWidth(spec, lines[i])));
        }
        int bodyBottom = std::max(14 + 32, textTop + lineHeight * static_cast<int>(lines.size()));
        struct Choice {
            const char* name;
            const char* caption;
            TModalResult result;
        };
        const std::vector<Choice> choices =
            buttons == TMsgButtons::Ok ? std::vector<Choice>{{"OK", LocalText("&OK", "确定(&O)"), TModalResult::mrOk}}
                                       : std::vector<Choice>{{"Yes", LocalText("&Yes", "是(&Y)"), TModalResult::mrYes},
                                                             {"No", LocalText("&No", "否(&N)"), TModalResult::mrNo}};
        const int count = static_cast<int>(choices.size()), row = count * 75 + (count - 1) * 6;
        int width = std::max(textLeft + textWidth + 20, row + 28);
        // The title shows whole in the caption the desktop draws: its text in the caption's face,
        // with the window's icon and buttons at its ends; never wider than the text may be.
        auto captionSpec = spec;
        captionSpec.bold = true;
        captionSpec.height = ScaleInt(spec.height, kCaptionTextHeight, Font.Spec().height);
        const int captionWidth = toDesign(fonts.TextWidth(captionSpec, caption)) + kCaptionParts;
        width = std::max(width, std::min(captionWidth, toDesign(LayoutArea().Width() * 3 / 4)));
        TButton* first = nullptr;
        for (int i = 0; i < count; ++i) {
            auto* b = Make<TButton>(this, this, choices[i].name, {(width - row) / 2 + i * 81, bodyBottom + 14, 75, 23});
            b->SetCaption(choices[i].caption);
            b->ModalResult = choices[i].result;
            b->Default = i == 0;
            b->Cancel = i == count - 1;
            if (!first) first = b;
        }
        SetBoundsQuiet(0, 0, width, bodyBottom + 14 + 23 + 12);
        FinishCreate();
        SetActiveControl(first);
    }
};

}  // namespace

TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon, TMsgButtons buttons) {
    if (Application) {
        // The desktop's own box, when it has one. It keeps the program's other windows
        // disabled while it is open, and its loop handles messages as any modal loop does.
        plat::MessageBoxRequest request;
        request.owner = Desktop().GetFocus();
        if (!Application->FindForm(request.owner) && Application->MainForm())
            request.owner = Application->MainForm()->Handle();
        request.text = text;
        request.caption = caption;
        request.icon = icon == TMsgIcon::Stop       ? plat::MessageBoxRequest::Icon::Stop
                       : icon == TMsgIcon::Question ? plat::MessageBoxRequest::Icon::Question
                                                    : plat::MessageBoxRequest::Icon::None;
        request.yesNo = buttons == TMsgButtons::YesNo;
        bool quit = false;
        request.dispatch = Application->NativeModalDispatch(quit);
        const plat::NativeDialogResult result = Desktop().ShowNativeMessageBox(request);
        if (quit) Desktop().PostQuitMessage(0);  // the main loop must see it too
        if (result == plat::NativeDialogResult::Ok) return request.yesNo ? TModalResult::mrYes : TModalResult::mrOk;
        if (result == plat::NativeDialogResult::Cancelled) return TModalResult::mrNo;
    }
    auto* form = new TMessageForm(Application, text, caption, icon, buttons);
    TModalResult result = form->ShowModal();
    delete form;
    if (buttons == TMsgButtons::YesNo && result != TModalResult::mrYes) return TModalResult::mrNo;
    return result;
}

}  // namespace vcl
