// The main window: the magnifier, the zoom choice, the swatch, the five values with their
// copy keys, the stay-on-top switch and the capture, save and help buttons.
#pragma once

#include "toolkit/TCheckBox.h"
#include "toolkit/TForm.h"
#include "toolkit/TGroupBox.h"
#include "toolkit/TImage.h"
#include "toolkit/TLabel.h"
#include "toolkit/TPanel.h"
#include "toolkit/TRadioButton.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TShape.h"
#include "toolkit/TSpeedButton.h"
#include "toolkit/TTimer.h"

namespace ui {

using namespace vcl;

class TFrmMain : public TForm {
public:
    explicit TFrmMain(TComponent* owner);
    ~TFrmMain() override;

    TCheckBox* onTopCheck;
    TSpeedButton* SpeedButton2;
    TSpeedButton* SpeedButton3;
    TShape* Shape2;
    TImage* Image1;
    TLabel* Label1;
    TRadioButton* RadioButton1;
    TRadioButton* RadioButton2;
    TRadioButton* RadioButton3;
    TRadioButton* RadioButton4;
    TShape* Shape1;
    TSpeedButton* SpeedButton1;
    TGroupBox* GroupBox1;
    TLabel* LblHtmlColor;
    TLabel* LblTextColor;
    TLabel* LblRGBColor;
    TLabel* LblDelphiColor;
    TLabel* LblPoint;
    TLabel* F11;
    TLabel* F22;
    TLabel* F33;
    TLabel* F44;
    TLabel* F55;
    TPanel* Panel1;
    TImage* Image2;
    TTimer* Timer1;
    TSaveDialog* SaveDialog1;

    void FormCreate(TObject& sender);
    void SetStayOnTop(bool onTop);
    // Where the desktop keeps stacking or the screen to itself, the controls say so.
    void ShowWhatTheDesktopDecides();
    void onTopCheckClick(TObject& sender);
    void GetWorkArea(TRect& rect);
    void Timer1Timer(TObject& sender);
    void AppMessage(plat::TMsg& msg, bool& handled);
    void SpeedButton1Click(TObject& sender);
    void SpeedButton2Click(TObject& sender);
    void SpeedButton3Click(TObject& sender);
    plat::LRESULT HandleMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    void BuildLayout();
    void PlaceInCorner();
    void PlaceMark();
    int MagnifierHalfSize() const;
};

extern TFrmMain* FrmMain;

}  // namespace ui
