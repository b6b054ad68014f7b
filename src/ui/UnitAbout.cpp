/*
 * Builds the About window in code. The constructor sets the form's properties and design size,
 * creates the picture, two labels, the memo filled from AboutText and the OK button, hooks up the
 * events, then calls FinishCreate before drawing the stamp. The global FrmAbout points at the open
 * window; closing the window frees the form, and FormClose and the destructor both clear the
 * pointer.
 */
#include "ui/UnitAbout.h"

#include "toolkit/Layout.h"
#include "toolkit/PixelScale.h"
#include "ui/Glyphs.h"

namespace ui {

TFrmAbout* FrmAbout = nullptr;

namespace {

// The stamp over the window's face, at the window's scale: its transparent pixels (the gaps
// of the perforation) show the face colour, as the picture would on the window.
void SetStamp(TImage* image) {
    // Alpha is split at 0x80: opaque pixels keep the stamp's RGB with a zero alpha byte, and the
    // others take clBtnFace. The bitmap takes the size of the scaled stamp.
    const plat::PixelBuffer stamp = ScalePicture(StampPicture(), image->ScaleM(), image->ScaleD());
    TBitmap& bitmap = image->Picture.Bitmap();
    bitmap.SetSize(stamp.width, stamp.height);
    plat::PixelBuffer& px = bitmap.MutablePixels();
    std::uint32_t face = ColorToPixel(clBtnFace);
    for (std::int32_t y = 0; y < stamp.height; ++y)
        for (std::int32_t x = 0; x < stamp.width; ++x) {
            std::uint32_t argb = stamp.at(x, y);
            px.at(x, y) = (argb >> 24) >= 0x80 ? argb & 0x00FFFFFF : face;
        }
}

}  // namespace

// Built once and used to fill the memo.
const std::vector<std::string>& AboutText() {
    static const std::vector<std::string> text = {
        "Tintorel 取色与截图小工具",
        "程序设计：Orvanto",
        "界面与图标：Orvanto",
        "本程序可免费使用和转发，",
        "但请勿用于商业用途。",
        "欢迎提出意见和建议，谢谢！",
        "",
        "使用帮助:",
        "",
        "1、取色:将鼠标移到需要的颜色上面，",
        "按F1键复制HTML颜色值到剪贴板，",
        "按F2键复制颜色(文字)值到剪贴板，",
        "按F3键复制RGB颜色值到剪贴板，",
        "按F4键复制Delphi颜色值到剪贴板，",
        "按F5键复制鼠标坐标颜色值到剪贴板。",
        "",
        "2、截图:按截图按钮开始截图，",
        "用鼠标在需要截图的地方画出一",
        "矩形区域，然后点击鼠标，截图即",
        "完成，此时图片已复制到了剪贴板，",
        "在使用的图象处理软件上粘贴即可，",
        "也可以点击保存按钮保存为BMP图象",
        "文件。",
    };
    return text;
}

TFrmAbout::TFrmAbout(TComponent* owner) : TForm(owner) {
    Name = "FrmAbout";
    SetCaptionQuiet("关于&帮助");
    BorderStyle = TFormBorderStyle::bsSingle;
    BorderIcons = {true, false, false};
    Position = TPosition::poDesigned;
    SetColor(clBtnFace);
    SetBoundsQuiet(547, 378, 285, 191);
    Font.Name = "宋体";
    Font.Height = -12;

    DesignTextHeight = 12;

    Image1 = Make<TImage>(this, this, "Image1", {6, 7, 33, 33});
    // The labels are sized to their text, which need not grow in step with the window.
    Label2 = Make<TLabel>(this, this, "Label2", {51, 6, 84, 12});
    Label2->SetCaption("制作：Orvanto");
    Label2->SetAutoSize(true);
    Label1 = Make<TLabel>(this, this, "Label1", {143, 22, 60, 12});
    Label1->SetCaption("版本：1022");
    Label1->SetAutoSize(true);

    // Windowed controls, in their tab order.
    Memo1 = Make<TMemo>(this, this, "Memo1", {52, 39, 229, 105});
    Memo1->SetLines(AboutText());
    Button1 = Make<TButton>(this, this, "Button1", {111, 156, 75, 25});
    Button1->SetCaption("确定(&O)");
    Button1->OnClick = [this](TObject& s) { Button1Click(s); };

    OnClose = [this](TObject& s, TCloseAction& a) { FormClose(s, a); };
    // SetStamp runs after FinishCreate and scales by the image's ScaleM and ScaleD as they are at
    // that point.
    FinishCreate();
    SetStamp(Image1);
}

// Clears the global only while it still points here, so a pointer to a newer window stays intact.
TFrmAbout::~TFrmAbout() {
    if (FrmAbout == this) FrmAbout = nullptr;
}

void TFrmAbout::Button1Click(TObject&) { Close(); }

// caFree has the close free the form; the global is cleared first so no caller reaches a form that
// is being freed.
void TFrmAbout::FormClose(TObject&, TCloseAction& action) {
    FrmAbout = nullptr;
    action = TCloseAction::caFree;
}

}  // namespace ui
