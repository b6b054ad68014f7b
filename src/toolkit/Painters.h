// The classic look in one place: 3D bevels, check and radio boxes, push-button frames,
// etched group frames, and captions with their accelerator underline.
#pragma once

#include <string>

#include "toolkit/TCanvas.h"

namespace vcl {

void Frame3D(TCanvas& c, TRect r, TColor topLeft, TColor bottomRight);
void PaintCheckBox(TCanvas& c, TRect box, bool checked, bool enabled);
void PaintRadioButton(TCanvas& c, TPoint at, bool checked, bool enabled);
// Raised when up, sunken when pressed; a default button gets the dark outer frame.
void PaintButtonFrame(TCanvas& c, TRect r, bool pressed, bool isDefault);
void PaintEtchedFrame(TCanvas& c, TRect r);
// Draws a caption at (x, y): "&X" underlines X, "&&" is one "&". Disabled text is embossed.
void PaintCaption(TCanvas& c, int x, int y, const std::string& caption, bool enabled);
int CaptionWidth(TCanvas& c, const std::string& caption);
std::string StripAccelerator(const std::string& caption);
// A dotted focus rectangle, when the form shows focus cues.
void PaintFocus(TCanvas& c, TRect r);
// The caption of a check box or radio button, at x and centred in the height, with the focus
// rectangle around it (cut at the width) when focus is true.
void PaintBoxCaption(TCanvas& c, int x, int width, int height, const std::string& caption, bool enabled, bool focus);
// The sunken two-pixel edge around an edit box's client area.
void PaintClientEdge(TCanvas& c, TRect r);
// Scroll-bar parts: an arrow button (a raised face with a triangle, flat when pressed, the
// triangle embossed when disabled), the thumb, and the dithered track (darker where pressed).
void PaintScrollArrow(TCanvas& c, TRect r, bool up, bool pressed, bool enabled);
void PaintScrollThumb(TCanvas& c, TRect r);
void PaintScrollTrack(TCanvas& c, TRect r, bool pressed);

}  // namespace vcl
