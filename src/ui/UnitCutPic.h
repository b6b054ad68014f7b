// The capture overlay: a borderless window that shows the frozen primary display full-screen,
// on which two clicks pick the rectangle that is cut out. Made hidden at start-up and kept for
// the whole run.
#pragma once

#include <cstdint>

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

    void Timer1Timer(TObject& sender);
    void Image1MouseMove(TObject& sender, TShiftState shift, int x, int y);
    void Image1MouseDown(TObject& sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormClose(TObject& sender, TCloseAction& action);
    void FormKeyDown(std::uint32_t key);

    plat::LRESULT HandleMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    void DrawCross(int x, int y);
};

extern TFrmCutPic* FrmCutPic;

// The overlay's selection state, shared by its handlers. Picture coordinates.
extern bool CrossOn;                 // the crosshair follows the mouse
extern bool Selecting;               // the first corner is placed; the rubber band follows the mouse
extern std::int32_t CrossX, CrossY;  // where the crosshair was last drawn; -1 before the first move
extern std::int32_t StartX, StartY;  // the first corner
extern std::int32_t BandX, BandY;    // the band's moving corner as drawn now
extern std::int32_t EndX, EndY;      // the second corner

enum class SelectionState { Idle, Tracking, Dragging };
SelectionState CurrentSelectionState();  // as the two flags say

}  // namespace ui
