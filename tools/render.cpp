// Draws the program's windows on a virtual desktop into a PNG, for the README and for looking
// at the windows without a display.
//   tintorel-render --out FILE.png [--size WxH] [--background RRGGBB|gradient|FILE.png]
//                   [--pointer X,Y] [--zoom 1|2|4|8] [--key F1..F12]... [--run MS] [--crop main]
// --crop main keeps the main window's client area.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "PngFile.h"
#include "app/Startup.h"
#include "platform/virtual/VirtualDesktop.h"
#include "toolkit/TApplication.h"
#include "ui/UnitMain.h"

namespace {

// Exit code 2 marks a bad command line, while 1 marks a file error.
int Usage() {
    std::cerr
        << "usage: tintorel-render --out FILE.png [--size WxH] [--background RRGGBB|gradient|FILE.png]\n"
           "                       [--pointer X,Y] [--zoom 1|2|4|8] [--key F1..F12]... [--run MS] [--crop main]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // By default the output is 1024x768 on a flat 3A6EA5 background, with the pointer left where
    // it is and 300 ms of running.
    std::string out, background = "3A6EA5", crop;
    int width = 1024, height = 768, px = -1, py = -1, zoom = 1, runMs = 300;
    std::vector<unsigned> keys;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A flag at the end of the line with no value gets an empty string.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--out")
            out = next();
        else if (a == "--size")
            std::sscanf(next().c_str(), "%dx%d", &width, &height);
        else if (a == "--background")
            background = next();
        else if (a == "--pointer")
            std::sscanf(next().c_str(), "%d,%d", &px, &py);
        else if (a == "--zoom")
            zoom = std::stoi(next());
        else if (a == "--run")
            runMs = std::stoi(next());
        else if (a == "--crop")
            crop = next();
        else if (a == "--key") {
            int n = 0;
            // For example, "F5" gives n = 5, so the key is VK_F1 + 4.
            if (std::sscanf(next().c_str(), "F%d", &n) != 1 || n < 1 || n > 12) return Usage();
            keys.push_back(plat::VK_F1 + static_cast<unsigned>(n - 1));
        } else
            return Usage();
    }
    if (out.empty() || width <= 0 || height <= 0) return Usage();

    plat::VirtualDesktop::Config cfg;
    cfg.width = width, cfg.height = height;
    plat::VirtualDesktop desk(cfg);
    plat::PixelBuffer& wall = desk.Wallpaper();
    plat::PixelBuffer picture;
    // The length check keeps a bare ".png" from being taken as a file name.
    bool isPicture = background.size() > 4 && background.ends_with(".png");
    if (isPicture && !tools::ReadPng(background, picture)) {
        std::cerr << "tintorel-render: cannot read " << background << "\n";
        return 1;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Desktop pixels outside a smaller picture are black. The gradient puts x in red and y
            // in green, so x = 512 of 1024 gives red 127, with blue fixed at 0x80. Any other value
            // is parsed as hex, so "3A6EA5" gives 0x3A6EA5.
            if (isPicture)
                wall.at(x, y) = x < picture.width && y < picture.height ? picture.at(x, y) : 0;
            else if (background == "gradient")
                wall.at(x, y) = static_cast<std::uint32_t>((x * 255 / width) << 16 | (y * 255 / height) << 8 | 0x80);
            else
                wall.at(x, y) = static_cast<std::uint32_t>(std::stoul(background, nullptr, 16));
        }

    vcl::TApplication app(desk);
    app::CreateTintorelForms(app);
    ui::FrmMain->Show();
    // Zoom 1 leaves the form's own default choice; any value other than 2, 4 or 8 is treated the
    // same way.
    if (zoom == 2) ui::FrmMain->RadioButton2->SetChecked(true);
    if (zoom == 4) ui::FrmMain->RadioButton3->SetChecked(true);
    if (zoom == 8) ui::FrmMain->RadioButton4->SetChecked(true);
    if (px >= 0) desk.MovePointer(px, py);
    // Handles what is due now, then moves the virtual clock from event to event up to ms ahead,
    // handling messages after each step.
    auto pump = [&](std::uint64_t ms) {
        std::uint64_t end = desk.Now() + ms;
        app.ProcessMessages();
        while (desk.AdvanceToNextEvent(end)) app.ProcessMessages();
        app.ProcessMessages();
    };
    pump(static_cast<std::uint64_t>(runMs));
    // Each key press is followed by pump(0), which handles only the events already due, and then
    // the clipboard is printed.
    for (unsigned k : keys) {
        desk.Press(k);
        pump(0);
        std::cout << "clipboard: " << desk.ClipboardText() << "\n";
    }

    plat::PixelBuffer shot = desk.Screenshot();
    if (crop == "main") {
        // The client area only: the virtual desktop's frame is a plain stand-in for a window
        // manager's, with neither caption text nor buttons.
        plat::TRect r = desk.ClientRectOnScreen(ui::FrmMain->Handle()).Intersect({0, 0, width, height});
        plat::PixelBuffer part(r.Width(), r.Height());
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) part.at(x, y) = shot.at(r.left + x, r.top + y);
        shot = std::move(part);
    }
    if (!tools::WritePng(out, shot)) {
        std::cerr << "tintorel-render: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
