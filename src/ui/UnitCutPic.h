// The capture overlay: a borderless window that shows the frozen screen, made hidden at
// start-up and kept for the whole run.
#pragma once

#include "toolkit/TForm.h"
#include "toolkit/TImage.h"
#include "toolkit/TTimer.h"

namespace ui {

using namespace vcl;

class TFrmCutPic : public TForm {
public:
    explicit TFrmCutPic(TComponent* owner);
    ~TFrmCutPic() override;

    TImage* Image1;
    TTimer* Timer1;
};

extern TFrmCutPic* FrmCutPic;

}  // namespace ui
