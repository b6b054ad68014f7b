/*
 * Builds the program over a desktop: the title and icon, the main form, then the capture form, and
 * for a full run the application's message loop.
 */
#include "app/Startup.h"

#include "toolkit/TApplication.h"
#include "ui/Glyphs.h"
#include "ui/UnitCutPic.h"
#include "ui/UnitMain.h"

namespace app {

void CreateTintorelForms(vcl::TApplication& application) {
    application.Title = "Tintorel";
    application.Icon = &ui::AppIcon();
    application.CreateForm(ui::FrmMain);
    application.CreateForm(ui::FrmCutPic);
}

int RunTintorel(plat::Platform& platform) {
    vcl::TApplication application(platform);
    CreateTintorelForms(application);
    application.Run();
    return 0;
}

}  // namespace app
