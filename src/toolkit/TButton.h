// A push button: a click, Space, Enter as the default button, Esc as the cancel button, or
// its accelerator (Alt and the letter after "&") presses it.
#pragma once

#include "toolkit/TButtonControl.h"
#include "toolkit/TForm.h"

namespace vcl {

class TButton : public TButtonControl {
public:
    TButton(TComponent* owner, TControl* parent);

    bool Default = false;
    bool Cancel = false;
    TModalResult ModalResult = TModalResult::mrNone;  // given to a modal form when clicked

    void Paint(TCanvas& canvas) override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;
    bool Accelerate(char32_t letter) override;
    void Click() override;

protected:
    void Pushed() override { Click(); }
};

}  // namespace vcl
