// The whole program on a virtual desktop, pumped through the real message loop.
#pragma once

#include <gtest/gtest.h>

#include "app/Startup.h"
#include "platform/virtual/VirtualDesktop.h"
#include "support/RunApplication.h"
#include "toolkit/TApplication.h"
#include "toolkit/TLabel.h"
#include "ui/UnitCutPic.h"
#include "ui/UnitMain.h"

namespace testing_support {

// A desktop whose system text is h pixels high (13 is 96 dpi), the rest as by default.
inline plat::VirtualDesktop::Config TextHeight(std::int32_t h) {
    plat::VirtualDesktop::Config config;
    config.textHeight = h;
    return config;
}

struct Program {
    plat::VirtualDesktop desk;
    vcl::TApplication app;

    explicit Program(plat::VirtualDesktop::Config config = {}) : desk(config), app(desk) {
        app::CreateTintorelForms(app);
        ui::FrmMain->Show();
        Pump(0);
    }

    // Runs the program for ms virtual milliseconds.
    void Pump(std::uint64_t ms) { RunFor(desk, app, ms); }

    // A point of a control in screen coordinates.
    plat::TPoint OnScreen(const vcl::TControl* c, int x = -1, int y = -1) {
        plat::TRect fr = c->FormRect();
        plat::TPoint p{fr.left + (x < 0 ? fr.Width() / 2 : x), fr.top + (y < 0 ? fr.Height() / 2 : y)};
        return desk.ClientToScreen(c->Form()->Handle(), p);
    }

    void ClickOn(const vcl::TControl* c) {
        plat::TPoint p = OnScreen(c);
        desk.Click(p.x, p.y);
        Pump(0);
    }

    std::vector<std::string> Values() {
        auto* f = ui::FrmMain;
        return {f->LblHtmlColor->Caption(), f->LblTextColor->Caption(), f->LblRGBColor->Caption(),
                f->LblDelphiColor->Caption(), f->LblPoint->Caption()};
    }
};

}  // namespace testing_support
