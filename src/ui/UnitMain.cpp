#include "ui/UnitMain.h"

#include <algorithm>
#include <vector>

#include "color/ColorNotations.h"
#include "toolkit/Desktop.h"
#include "toolkit/Layout.h"
#include "toolkit/TApplication.h"
#include "toolkit/TBitmap.h"
#include "toolkit/TClipboard.h"
#include "ui/Glyphs.h"
#include "ui/UnitAbout.h"
#include "ui/UnitCutPic.h"

namespace ui {

TFrmMain* FrmMain = nullptr;

namespace {

const TColor kYellow = 13172735;  // RGB 255,255,200
const TColor kBlue = 16756034;    // RGB 66,173,255

// The five value rows inside GroupBox1: value label at x 5 (90x13), key label at x 100 (15x13).
struct ValueRow {
    TLabel* TFrmMain::*value;
    const char* valueName;
    const char* valueHint;
    TColor valueColor;
    TLabel* TFrmMain::*key;
    const char* keyName;
    const char* keyCaption;
    const char* keyHint;
    TColor keyColor;
    int top;
};

const ValueRow kRows[] = {
    {&TFrmMain::LblHtmlColor, "LblHtmlColor", "颜色值---HTML", kYellow, &TFrmMain::F11, "F11", "F1", "按F1复制", kBlue,
     12},
    {&TFrmMain::LblTextColor, "LblTextColor", "颜色值--文字表示", kBlue, &TFrmMain::F22, "F22", "F2", "按F2复制",
     kYellow, 32},
    {&TFrmMain::LblRGBColor, "LblRGBColor", "颜色值---RGB", kYellow, &TFrmMain::F33, "F33", "F3", "按F3复制", kBlue,
     52},
    {&TFrmMain::LblDelphiColor, "LblDelphiColor", "颜色值---Delphi", kBlue, &TFrmMain::F44, "F44", "F4", "按F4复制",
     kYellow, 72},
    {&TFrmMain::LblPoint, "LblPoint", "桌面坐标", kYellow, &TFrmMain::F55, "F55", "F5", "按F5复制", kBlue, 92},
};

TLabel* MakeValueLabel(TFrmMain* form, TControl* parent, const char* name, Place p, const char* caption,
                       const char* hint, TColor color) {
    auto* l = Make<TLabel>(form, parent, name, p);
    l->SetCaption(caption);
    l->Hint = hint;
    l->ShowHint = true;
    l->SetColor(color);
    return l;
}

}  // namespace

TFrmMain::TFrmMain(TComponent* owner) : TForm(owner) {
    BuildLayout();
    OnCreate = [this](TObject& s) { FormCreate(s); };
    FinishCreate();
    PlaceMark();
}

TFrmMain::~TFrmMain() { FrmMain = nullptr; }

void TFrmMain::BuildLayout() {
    Name = "FrmMain";
    SetCaptionQuiet("Tintorel");
    BorderStyle = TFormBorderStyle::bsSingle;
    BorderIcons = {true, true, false};
    SetColor(clBtnFace);
    SetBoundsQuiet(0, 0, 237, 114);
    Icon = &AppIcon();

    // Graphic controls in their stacking order, bottom to top.
    Shape2 = Make<TShape>(this, this, "Shape2", {4, 21, 66, 66});
    Shape2->SetBrushColor(clWhite);
    Shape1 = Make<TShape>(this, this, "Shape1", {4, 93, 80, 19});
    Shape1->SetBrushColor(clBtnFace);
    SpeedButton1 = Make<TSpeedButton>(this, this, "SpeedButton1", {92, 93, 18, 18});
    SpeedButton1->SetCaption("?");
    SpeedButton1->Glyph = HelpGlyph();
    SpeedButton1->GlyphDisabled = HelpGlyphDisabled();
    SpeedButton1->OnClick = [this](TObject& s) { SpeedButton1Click(s); };
    SpeedButton2 = Make<TSpeedButton>(this, this, "SpeedButton2", {75, 2, 18, 18});
    SpeedButton2->Glyph = CaptureGlyph();
    SpeedButton2->Hint = "点击开始截图";
    SpeedButton2->ShowHint = true;
    SpeedButton2->OnClick = [this](TObject& s) { SpeedButton2Click(s); };
    Image1 = Make<TImage>(this, this, "Image1", {5, 22, 64, 64});
    Label1 = Make<TLabel>(this, this, "Label1", {33, 43, 9, 20});
    Label1->Font.Color = clRed;
    Label1->Font.Height = -16;
    Label1->Transparent = true;
    Label1->SetCaption("+");
    SpeedButton3 = Make<TSpeedButton>(this, this, "SpeedButton3", {94, 2, 18, 18});
    SpeedButton3->Glyph = SaveGlyph();
    SpeedButton3->GlyphDisabled = SaveGlyphDisabled();
    SpeedButton3->Hint = "图片另存为";
    SpeedButton3->ShowHint = true;
    SpeedButton3->OnClick = [this](TObject& s) { SpeedButton3Click(s); };

    // Windowed controls, in their tab order.
    onTopCheck = Make<TCheckBox>(this, this, "onTopCheck", {4, 2, 61, 17});
    onTopCheck->SetCaption("最上层");
    onTopCheck->SetChecked(true);
    onTopCheck->OnClick = [this](TObject& s) { onTopCheckClick(s); };
    TRadioButton** radios[] = {&RadioButton1, &RadioButton2, &RadioButton3, &RadioButton4};
    const char* radioCaptions[] = {"1x", "2x", "4x", "8x"};
    const int radioTops[] = {25, 41, 57, 74};
    for (int i = 0; i < 4; ++i) {
        std::string name = "RadioButton" + std::to_string(i + 1);
        *radios[i] = Make<TRadioButton>(this, this, name.c_str(), {74, radioTops[i], 35, 17});
        (*radios[i])->SetCaption(radioCaptions[i]);
    }
    RadioButton1->SetChecked(true);

    GroupBox1 = Make<TGroupBox>(this, this, "GroupBox1", {115, 0, 121, 112});
    for (const ValueRow& row : kRows) {
        this->*row.value =
            MakeValueLabel(this, GroupBox1, row.valueName, {5, row.top, 90, 13}, "", row.valueHint, row.valueColor);
        this->*row.key = MakeValueLabel(this, GroupBox1, row.keyName, {100, row.top, 15, 13}, row.keyCaption,
                                        row.keyHint, row.keyColor);
    }

    Panel1 = Make<TPanel>(this, this, "Panel1", {114, 42, 66, 66});
    Panel1->SetCaption("Panel1");
    Panel1->BevelOuter = TBevelCut::bvNone;
    Panel1->SetVisible(false);
    Image2 = Make<TImage>(this, Panel1, "Image2", {3, 3, 60, 60});

    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->SetInterval(100);
    Timer1->OnTimer = [this](TObject& s) { Timer1Timer(s); };

    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->Name = "SaveDialog1";
    SaveDialog1->Title = "图片另存为----by Orvanto";
    SaveDialog1->Filter = "*.bmp|*.bmp";
    SaveDialog1->FilterIndex = 1;
    SaveDialog1->DefaultExt = "bmp";
    SaveDialog1->Options = {.ofOverwritePrompt = true, .ofHideReadOnly = true, .ofEnableSizing = true};
}

void TFrmMain::PlaceMark() {
    // The strokes of the "+" cross on the pointer's pixel, whose block starts at the middle of
    // the view at every zoom. Where they cross inside the glyph is the font's affair, so the
    // glyph is drawn once and its fullest column and row are taken as the crossing.
    TBitmap glyph;
    glyph.SetSize(Label1->Width(), Label1->Height());
    TCanvas& c = glyph.Canvas();
    c.Brush.Color = clWhite;
    c.FillRect({0, 0, glyph.Width(), glyph.Height()});
    c.Font = Label1->Font;
    c.Font.Color = clBlack;
    c.TextOut(0, 0, Label1->Caption());
    const plat::PixelBuffer& px = glyph.Pixels();
    std::vector<int> columns(static_cast<std::size_t>(px.width)), rows(static_cast<std::size_t>(px.height));
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const int ink = 255 - static_cast<int>(px.at(x, y) & 0xFF);
            columns[static_cast<std::size_t>(x)] += ink;
            rows[static_cast<std::size_t>(y)] += ink;
        }
    const auto crossX = static_cast<int>(std::max_element(columns.begin(), columns.end()) - columns.begin());
    const auto crossY = static_cast<int>(std::max_element(rows.begin(), rows.end()) - rows.begin());
    const int centreX = Image1->Left() + Image1->Width() / 2, centreY = Image1->Top() + Image1->Height() / 2;
    Label1->TextOffset = {centreX - Label1->Left() - crossX, centreY - Label1->Top() - crossY};
}

void TFrmMain::PlaceInCorner() {
    TRect workArea;
    GetWorkArea(workArea);
    SetOuterPos(workArea.right - OuterWidth(), workArea.bottom - OuterHeight());
}

void TFrmMain::FormCreate(TObject&) {
    PlaceInCorner();
    SetStayOnTop(true);
    ShowWhatTheDesktopDecides();
    DoubleBuffered = true;
    Application->OnMessage = [this](plat::TMsg& msg, bool& handled) { AppMessage(msg, handled); };
}

void TFrmMain::SetStayOnTop(bool onTop) {
    Desktop().SetWindowPos(Handle(), onTop ? plat::HWND_TOPMOST : plat::HWND_NOTOPMOST, 0, 0, 0, 0,
                           plat::SWP_NOMOVE | plat::SWP_NOSIZE);
}

void TFrmMain::onTopCheckClick(TObject&) { SetStayOnTop(onTopCheck->Checked()); }

void TFrmMain::ShowWhatTheDesktopDecides() {
    const plat::Capabilities caps = Desktop().Caps();
    if (!caps.keepsAbove) {
        onTopCheck->SetEnabled(false);
        onTopCheck->Hint = "由桌面决定窗口是否在最上层";
        onTopCheck->ShowHint = true;
    }
    if (caps.probeMode) {
        // The desktop shows the pointer everywhere only while the user asks for it.
        Image1->Hint = "单击放大镜在整个屏幕上取色，按 Esc 或单击结束";
        Image1->ShowHint = true;
        Image1->OnMouseDown = [](TObject&, TMouseButton button, TShiftState, int, int) {
            if (button == TMouseButton::mbLeft) Desktop().StartProbeMode();
        };
    } else if (!caps.pointerEverywhere || !caps.readsScreen) {
        Image1->Hint = "桌面只让本程序在自己的窗口上取色";
        Image1->ShowHint = true;
    }
}

void TFrmMain::GetWorkArea(TRect& rect) { rect = Desktop().WorkArea(); }

plat::LRESULT TFrmMain::HandleMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_DISPLAYCHANGE) {
        // A smaller screen or a monitor gone can leave the window out of reach: it goes back
        // to the corner it started in. One still wholly in the work area stays where it is.
        TRect workArea;
        GetWorkArea(workArea);
        const TRect outer{OuterLeft(), OuterTop(), OuterLeft() + OuterWidth(), OuterTop() + OuterHeight()};
        if (outer.Intersect(workArea) != outer) PlaceInCorner();
        return 0;
    }
    if (message == plat::WM_SETTINGCHANGE) {
        // The desktop's way to see the screen went while the program runs: the hints say so.
        ShowWhatTheDesktopDecides();
        return 0;
    }
    const plat::LRESULT result = TForm::HandleMessage(message, wParam, lParam);
    if (message == plat::WM_DPICHANGED) PlaceMark();  // the "+" is placed on the glyph as drawn now
    return result;
}

int TFrmMain::MagnifierHalfSize() const {
    if (RadioButton2->Checked()) return 16;
    if (RadioButton3->Checked()) return 8;
    if (RadioButton4->Checked()) return 4;
    return 32;
}

void TFrmMain::Timer1Timer(TObject&) {
    plat::TPoint p;
    if (!Desktop().GetCursorPos(p)) p = {0, 0};
    LblPoint->SetCaption(color::PointToText(p.x, p.y));

    std::unique_ptr<plat::ScreenDC> dc = Desktop().GetDC();
    color::COLORREF c = dc ? dc->GetPixel(p.x, p.y) : 0xFFFFFFFFu;
    Shape1->SetBrushColor(static_cast<TColor>(c));
    LblRGBColor->SetCaption(color::ColorToRgbText(c));
    LblHtmlColor->SetCaption(color::ColorToHtml(c));
    LblDelphiColor->SetCaption(color::ColorToDelphiText(c));
    LblTextColor->SetCaption(color::ColorToNameText(LblDelphiColor->Caption()));

    {
        // The magnifier: one stretching copy of the square around the pointer into the view.
        // Each screen pixel becomes a block of whole view pixels, all of one size, also when the
        // window is scaled by a fraction; the pointer's block starts at the view's middle, and
        // the blocks cut by the view's edges lie partly outside it.
        TCanvas screen(dc.get());
        const int w = Image1->Width(), h = Image1->Height();
        const int block = std::max(1, 32 / MagnifierHalfSize() * w / 64);
        const int before = (w / 2 + block - 1) / block, above = (h / 2 + block - 1) / block;
        const int left = w / 2 - before * block, top = h / 2 - above * block;
        const int across = (w - left + block - 1) / block, down = (h - top + block - 1) / block;
        Image1->Canvas().CopyRect({left, top, left + across * block, top + down * block}, screen,
                                  {p.x - before, p.y - above, p.x - before + across, p.y - above + down});
    }
    dc.reset();
}

void TFrmMain::SpeedButton2Click(TObject&) {
    Hide();
    FrmCutPic->Hide();
    FrmCutPic->Timer1->SetEnabled(true);
}

void TFrmMain::SpeedButton3Click(TObject&) {
    if (!SaveDialog1->Execute()) return;
    Image2->Picture.SaveToFile(SaveDialog1->FileName);
}

void TFrmMain::SpeedButton1Click(TObject&) {
    // One About window at most; an open one is left where it is, not brought to the front.
    if (FrmAbout) return;
    FrmAbout = new TFrmAbout(Application);
    FrmAbout->Show();
}

void TFrmMain::AppMessage(plat::TMsg& msg, bool& handled) {
    if (msg.message != plat::WM_KEYDOWN) return;
    TLabel* label = nullptr;
    switch (msg.wParam) {
        case plat::VK_F1: label = LblHtmlColor; break;
        case plat::VK_F2: label = LblTextColor; break;
        case plat::VK_F3: label = LblRGBColor; break;
        case plat::VK_F4: label = LblDelphiColor; break;
        case plat::VK_F5: label = LblPoint; break;
        default: return;
    }
    Clipboard().SetAsText(label->Caption());
    handled = true;
}

}  // namespace ui
