/*
 * Paints the classic 3D look straight onto a TCanvas with pens, brushes, frame rectangles and
 * single pixels, and keeps no state between calls. Frame3D is the building block: the button,
 * client-edge and raised-face bevels are each two nested Frame3D calls, the outer one on r and the
 * inner one a pixel further in. Caption drawing goes through CaptionAt, which splits a caption at
 * its '&' marks so that only the accelerator letter is drawn underlined. Many functions leave the
 * canvas's pen or brush colour as they last set it, so callers set their own before drawing.
 */
#include "toolkit/Painters.h"

#include <algorithm>

#include "platform/Utf8.h"

namespace vcl {

// The left edge starts above the bottom row, and the second pass starts at the top-right corner,
// so both of those corners end in bottomRight.
void Frame3D(TCanvas& c, TRect r, TColor topLeft, TColor bottomRight) {
    c.Pen.Mode = TPenMode::pmCopy;
    c.Pen.Color = topLeft;
    c.MoveTo(r.left, r.bottom - 2);
    c.LineTo(r.left, r.top);
    c.LineTo(r.right - 1, r.top);
    c.Pen.Color = bottomRight;
    c.MoveTo(r.right - 1, r.top);
    c.LineTo(r.right - 1, r.bottom - 1);
    c.LineTo(r.left - 1, r.bottom - 1);
}

void PaintCheckBox(TCanvas& c, TRect box, bool checked, bool enabled) {
    PaintClientEdge(c, box);
    TRect inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = enabled ? clWindow : clBtnFace;
    // The two-pixel client edge takes the outer rings, so the fill starts two pixels in: for a
    // 13x13 box it is {2, 2, 11, 11}.
    c.FillRect({inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1});
    if (!checked) return;
    TColor mark = enabled ? clWindowText : clGrayText;
    // A check mark of seven columns, each three pixels tall: col 0 to 6 gives y = 5, 6, 7, 6, 5,
    // 4, 3, so it falls for three columns and then rises, drawn from box.left + 3.
    for (int col = 0; col < 7; ++col) {
        int y = col <= 2 ? 5 + col : 9 - col;
        for (int dy = 0; dy < 3; ++dy) c.SetPixel(box.left + 3 + col, box.top + y + dy - 1, mark);
    }
}

void PaintRadioButton(TCanvas& c, TPoint at, bool checked, bool enabled) {
    // A 12x12 ring with one letter per pixel, mapped to colours by the switch below; 'w' is the
    // inside.
    static const char* const ring[12] = {
        "....ssss....", "..ssddddss..", ".sddwwwwwlh.", ".sdwwwwwwlh.", "sdwwwwwwwwlh", "sdwwwwwwwwlh",
        "sdwwwwwwwwlh", "sdwwwwwwwwlh", ".sdwwwwwwlh.", ".slwwwwwwlh.", "..hhllllhh..", "....hhhh....",
    };
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            TColor col;
            switch (ring[y][x]) {
                case 's': col = clBtnShadow; break;
                case 'd': col = cl3DDkShadow; break;
                case 'h': col = clBtnHighlight; break;
                case 'l': col = cl3DLight; break;
                case 'w': col = enabled ? clWindow : clBtnFace; break;
                // Any other character ('.') draws nothing, so the background shows through at the
                // corners.
                default: continue;
            }
            c.SetPixel(at.x + x, at.y + y, col);
        }
    if (!checked) return;
    // A 4x4 dot drawn at offset 4, which centres it in the 12x12 ring.
    static const char* const dot[4] = {".xx.", "xxxx", "xxxx", ".xx."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (dot[y][x] == 'x') c.SetPixel(at.x + 4 + x, at.y + 4 + y, enabled ? clWindowText : clGrayText);
}

void PaintButtonFrame(TCanvas& c, TRect r, bool pressed, bool isDefault) {
    // The default button gets a one-pixel dark outline, and the rest of the frame is drawn one
    // pixel further in.
    if (isDefault) {
        c.Brush.Color = cl3DDkShadow;
        c.FrameRect(r);
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    // Pressed: one flat shadow frame instead of the two-level bevel.
    if (pressed) {
        c.Brush.Color = clBtnShadow;
        c.FrameRect(r);
        return;
    }
    Frame3D(c, r, clBtnHighlight, cl3DDkShadow);
    Frame3D(c, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, cl3DLight, clBtnShadow);
}

void PaintEtchedFrame(TCanvas& c, TRect r) {
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = clBtnShadow;
    // A shadow frame one pixel short at the right and bottom, then a highlight frame one pixel
    // down and right of it, which gives the etched groove.
    c.FrameRect({r.left, r.top, r.right - 1, r.bottom - 1});
    c.Brush.Color = clBtnHighlight;
    c.FrameRect({r.left + 1, r.top + 1, r.right, r.bottom});
    // The highlight frame's top edge crossed the shadow's right column; this line draws that
    // column in shadow again.
    c.Pen.Color = clBtnShadow;
    c.MoveTo(r.right - 2, r.top);
    c.LineTo(r.right - 2, r.bottom - 1);
}

// Drops each '&' that has a character after it and keeps that character: "&File" gives "File",
// "A&&B" gives "A&B", and a trailing '&' stays.
std::string StripAccelerator(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

int CaptionWidth(TCanvas& c, const std::string& caption) { return c.TextWidth(StripAccelerator(caption)); }

// Text is collected in before and drawn with one TextOut per run; only the accelerator letter is
// drawn on its own, underlined.
static void CaptionAt(TCanvas& c, int x, int y, const std::string& caption) {
    std::string before;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&' || i + 1 >= caption.size()) {
            before += caption[i];
            continue;
        }
        ++i;
        // "&&" is a literal '&', not an accelerator.
        if (caption[i] == '&') {
            before += '&';
            continue;
        }
        // The accelerator: everything before it, then the letter underlined.
        std::size_t end = i;
        // The letter may be several UTF-8 bytes; len is its byte count, taken from how far
        // NextCodePoint moved end.
        plat::NextCodePoint(caption, end);
        const std::size_t len = end - i;
        std::string letter = caption.substr(i, len);
        int lx = x + c.TextWidth(before);
        c.TextOut(x, y, before);
        // The whole font is saved and put back, so only the letter is underlined.
        TFont plain = c.Font;
        c.Font.Underline = true;
        c.TextOut(lx, y, letter);
        c.Font = plain;
        x = lx + c.TextWidth(letter);
        before.clear();
        // Skips the rest of the letter's bytes; the loop's ++i then steps past its last one.
        i += len - 1;
    }
    c.TextOut(x, y, before);
}

void PaintCaption(TCanvas& c, int x, int y, const std::string& caption, bool enabled) {
    if (enabled) {
        CaptionAt(c, x, y, caption);
        return;
    }
    // Disabled: the caption in highlight one pixel down and right, then in shadow on top, for the
    // embossed look; the font colour is restored afterwards.
    TColor own = c.Font.Color;
    c.Font.Color = clBtnHighlight;
    CaptionAt(c, x + 1, y + 1, caption);
    c.Font.Color = clBtnShadow;
    CaptionAt(c, x, y, caption);
    c.Font.Color = own;
}

void PaintFocus(TCanvas& c, TRect r) { c.DrawFocusRect(r); }

void PaintBoxCaption(TCanvas& c, int x, int width, int height, const std::string& caption, bool enabled, bool focus) {
    // The height of "Wg", from ascender to descender, serves as the line height; y centres it in
    // height.
    const int th = c.TextHeight("Wg"), y = (height - th) / 2;
    PaintCaption(c, x, y, caption, enabled);
    // The focus rectangle reaches one pixel beyond the text on each side, with its right edge cut
    // at width.
    if (focus) PaintFocus(c, {x - 1, y - 1, std::min(width, x + CaptionWidth(c, caption) + 1), y + th + 1});
}

void PaintClientEdge(TCanvas& c, TRect r) {
    Frame3D(c, r, clBtnShadow, clBtnHighlight);
    Frame3D(c, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, cl3DDkShadow, cl3DLight);
}

// A filled button face with the two-level raised bevel, shared by the arrow buttons and the thumb.
static void RaisedFace(TCanvas& c, TRect r) {
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = clBtnFace;
    c.FillRect(r);
    Frame3D(c, r, cl3DLight, cl3DDkShadow);
    Frame3D(c, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, clBtnHighlight, clBtnShadow);
}

static void Triangle(TCanvas& c, int cx, int tip, bool up, TColor color) {
    // Seven pixels wide at the base, four rows high.
    for (int row = 0; row < 4; ++row) {
        // When up, the tip row is on top and rows widen downward; otherwise the tip is the bottom
        // row and rows widen upward. Row n spans 2n+1 pixels.
        int y = up ? tip + row : tip - row;
        for (int x = cx - row; x <= cx + row; ++x) c.SetPixel(x, y, color);
    }
}

void PaintScrollArrow(TCanvas& c, TRect r, bool up, bool pressed, bool enabled) {
    if (pressed) {
        c.Brush.Style = TBrushStyle::bsSolid;
        c.Brush.Color = clBtnFace;
        c.FillRect(r);
        c.Brush.Color = clBtnShadow;
        c.FrameRect(r);
    } else {
        RaisedFace(c, r);
    }
    int shift = pressed ? 1 : 0;
    // Centres the 7x4 triangle: for a 16x16 button, cx = left + 7 and the top row is at top + 6;
    // pressed moves it one pixel down and right.
    int cx = r.left + (r.Width() - 1) / 2 + shift;
    int top = r.top + (r.Height() - 4) / 2 + shift;
    // The tip is the triangle's top row when up, and its bottom row (top + 3) when down.
    int tip = up ? top : top + 3;
    if (!enabled) {
        // Disabled: a highlight copy offset by one pixel, then a shadow copy on top, as with
        // disabled captions.
        Triangle(c, cx + 1, tip + 1, up, clBtnHighlight);
        Triangle(c, cx, tip, up, clBtnShadow);
        return;
    }
    Triangle(c, cx, tip, up, clBtnText);
}

void PaintScrollThumb(TCanvas& c, TRect r) { RaisedFace(c, r); }

void PaintScrollTrack(TCanvas& c, TRect r, bool pressed) {
    // The track is a checkerboard of a and b, chosen by the parity of x + y.
    TColor a = pressed ? cl3DDkShadow : clBtnHighlight, b = pressed ? clBtnShadow : clBtnFace;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) c.SetPixel(x, y, (x + y) % 2 ? b : a);
}

}  // namespace vcl
