#include "ui/UnitCutPic.h"

namespace ui {

TFrmCutPic* FrmCutPic = nullptr;

TFrmCutPic::TFrmCutPic(TComponent* owner) : TForm(owner) {
    Name = "FrmCutPic";
    SetCaptionQuiet("FrmCutPic");
    BorderStyle = TFormBorderStyle::bsNone;
    BorderIcons = {false, false, false};
    SetBoundsQuiet(336, 340, 183, 148);

    Image1 = new TImage(this, this);
    Image1->Name = "Image1";
    Image1->AlignClient = true;
    Image1->SetBounds(0, 0, 183, 148);

    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->SetInterval(100);
    Timer1->SetEnabled(false);

    FinishCreate();
}

TFrmCutPic::~TFrmCutPic() { FrmCutPic = nullptr; }

}  // namespace ui
