// A push button: a click, Space, Enter as the default button, Esc as the cancel button, or
// its accelerator (Alt and the letter after "&") presses it.
#pragma once

#include "toolkit/TControl.h"
#include "toolkit/TForm.h"

namespace vcl {

class TButton : public TControl {
public:
    TButton(TComponent* owner, TControl* parent);

    bool Default = false;
    bool Cancel = false;
    TModalResult ModalResult = TModalResult::mrNone;  // given to a modal form when clicked

    bool IsWindowed() const override { return true; }
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;
    bool KeyUp(std::uint32_t key, TShiftState shift) override;
    bool Accelerate(char32_t letter) override;
    void Click() override;

private:
    bool pressed_ = false;
    bool spaceDown_ = false;
};

}  // namespace vcl
