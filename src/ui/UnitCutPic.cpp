#include "ui/UnitCutPic.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/Desktop.h"
#include "toolkit/Layout.h"
#include "toolkit/TApplication.h"
#include "toolkit/TBitmap.h"
#include "toolkit/TClipboard.h"
#include "ui/UnitMain.h"

namespace ui {

TFrmCutPic* FrmCutPic = nullptr;

bool CrossOn = false;
bool Selecting = false;
std::int32_t CrossX = 0, CrossY = 0;
std::int32_t StartX = 0, StartY = 0;
std::int32_t BandX = 0, BandY = 0;
std::int32_t EndX = 0, EndY = 0;

SelectionState CurrentSelectionState() {
    if (Selecting) return SelectionState::Dragging;
    return CrossOn ? SelectionState::Tracking : SelectionState::Idle;
}

TFrmCutPic::TFrmCutPic(TComponent* owner) : TForm(owner) {
    // The selection state starts afresh with the overlay, once per program run.
    CrossOn = Selecting = false;
    CrossX = CrossY = StartX = StartY = BandX = BandY = EndX = EndY = 0;
    Name = "FrmCutPic";
    SetCaptionQuiet("FrmCutPic");
    BorderStyle = TFormBorderStyle::bsNone;
    BorderIcons = {false, false, false};
    SetBoundsQuiet(336, 340, 183, 148);

    Image1 = Make<TImage>(this, this, "Image1", {0, 0, 183, 148});
    Image1->AlignClient = true;
    Image1->OnMouseMove = [this](TObject& s, TShiftState shift, int x, int y) { Image1MouseMove(s, shift, x, y); };
    Image1->OnMouseDown = [this](TObject& s, TMouseButton b, TShiftState shift, int x, int y) {
        Image1MouseDown(s, b, shift, x, y);
    };

    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->SetInterval(100);
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this](TObject& s) { Timer1Timer(s); };

    OnClose = [this](TObject& s, TCloseAction& a) { FormClose(s, a); };
    FinishCreate();
}

TFrmCutPic::~TFrmCutPic() { FrmCutPic = nullptr; }

void TFrmCutPic::Timer1Timer(TObject&) {
    Timer1->SetEnabled(false);
    try {
        // The previous frozen screen goes first: nobody sees it again, and holding it while
        // the new one is made would double the capture's memory.
        Image1->Picture.Clear();
        plat::TSize screen = Desktop().PrimaryDisplaySize();
        TBitmap bitmap;
        bitmap.SetWidth(screen.cx);
        bitmap.SetHeight(screen.cy);
        std::unique_ptr<plat::ScreenDC> dc = Desktop().GetDC();
        {
            TCanvas canvas(dc.get());
            bitmap.Canvas().CopyRect({0, 0, screen.cx, screen.cy}, canvas, {0, 0, screen.cx, screen.cy});
        }
        dc.reset();
        Image1->Picture.Assign(bitmap);
        Image1->SetSize(bitmap.Width(), bitmap.Height());
    } catch (...) {
        // Without a picture there is no overlay: say why, then give the main window back.
        Application->HandleException();
        FrmMain->Show();
        return;
    }
    WindowState = TWindowState::wsMaximized;
    Show();
    // Every capture starts tracking, whatever an earlier one was left doing.
    Selecting = false;
    CrossX = -1;
    CrossY = -1;
    TCanvas& marks = Image1->Canvas();
    marks.Pen.Mode = TPenMode::pmNot;
    marks.Pen.Color = clBlack;
    marks.Pen.Width = 1;
    marks.Brush.Style = TBrushStyle::bsClear;
    CrossOn = true;
}

void TFrmCutPic::DrawCross(int x, int y) {
    plat::TSize screen = Desktop().PrimaryDisplaySize();
    TCanvas& c = Image1->Canvas();
    c.MoveTo(x, 0);
    c.LineTo(x, screen.cy);
    c.MoveTo(0, y);
    c.LineTo(screen.cx, y);
}

void TFrmCutPic::Image1MouseMove(TObject&, TShiftState, int x, int y) {
    switch (CurrentSelectionState()) {
        case SelectionState::Dragging: {
            TCanvas& c = Image1->Canvas();
            c.Rectangle(StartX, StartY, BandX, BandY);
            c.Rectangle(StartX, StartY, x, y);
            BandX = x;
            BandY = y;
            break;
        }
        case SelectionState::Tracking:
            DrawCross(CrossX, CrossY);
            DrawCross(x, y);
            CrossX = x;
            CrossY = y;
            break;
        case SelectionState::Idle: break;
    }
}

void TFrmCutPic::Image1MouseDown(TObject&, TMouseButton button, TShiftState, int x, int y) {
    // The right button gives the capture up as Esc does, also when no key reaches the overlay
    // (another program holds the keyboard).
    if (button == TMouseButton::mbRight) {
        Close();
        return;
    }
    switch (CurrentSelectionState()) {
        case SelectionState::Tracking: DrawCross(CrossX, CrossY); [[fallthrough]];
        case SelectionState::Idle: {
            // Idle after a failed second click: no crosshair is on the picture then, and
            // drawing it again would leave its lines in the picture.
            CrossOn = false;
            StartX = x;
            StartY = y;
            BandX = x;
            BandY = y;
            Selecting = true;
            TCanvas& c = Image1->Canvas();
            c.Pen.Mode = TPenMode::pmNot;
            c.Pen.Color = clBlack;
            c.Brush.Style = TBrushStyle::bsClear;
            return;
        }
        case SelectionState::Dragging: break;
    }
    EndX = x;
    EndY = y;
    Selecting = false;
    Image1->Canvas().Rectangle(StartX, StartY, BandX, BandY);
    int w = std::abs(EndX - StartX), h = std::abs(EndY - StartY);
    FrmMain->Image2->SetSize(w, h);
    {
        TBitmap bitmap;
        bitmap.SetWidth(w);
        bitmap.SetHeight(h);
        int left = std::min(StartX, EndX), top = std::min(StartY, EndY);
        bitmap.Canvas().CopyRect({0, 0, w, h}, Image1->Canvas(), {left, top, left + w, top + h});
        FrmMain->Image2->Picture.Assign(bitmap);
        Clipboard().Assign(bitmap);
    }
    // Nobody sees the frozen screen again: its memory goes back now, not at the next capture.
    Image1->Picture.Clear();
    Hide();
    FrmMain->Show();
}

plat::LRESULT TFrmCutPic::HandleMessage(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_KEYDOWN) FormKeyDown(static_cast<std::uint32_t>(wParam));
    return TForm::HandleMessage(message, wParam, lParam);
}

void TFrmCutPic::FormKeyDown(std::uint32_t key) {
    // Esc gives the capture up, before the first click or while the band is drawn, as a
    // close request does: nothing is cut, the clipboard and the kept picture stay.
    if (key == plat::VK_ESCAPE) Close();
}

void TFrmCutPic::FormClose(TObject&, TCloseAction& action) {
    // A close from the window system ends the capture.
    action = TCloseAction::caHide;
    Selecting = false;
    CrossOn = false;
    Image1->Picture.Clear();
    FrmMain->Show();
}

}  // namespace ui
