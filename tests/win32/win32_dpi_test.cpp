// A window moved to a monitor of another DPI: the form is laid out again as at start-up for the
// new DPI, and goes where the system suggests. Wine never sends the message itself; the test
// sends what Windows sends.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinApi.h"
#include "toolkit/TApplication.h"
#include "toolkit/TButton.h"
#include "toolkit/TForm.h"

namespace {

using namespace plat;
using namespace vcl;

struct DpiStep {
    int dpi;
    TSize client;
    TRect button;
};

TEST(DpiChange, TheFormScalesAsAtStartUpAndTakesTheSuggestedPlace) {
    std::string error;
    auto platform = OpenWin32Platform(error);
    ASSERT_TRUE(platform) << error;
    TApplication app(*platform);
    auto* form = new TForm(&app);
    form->SetBounds(50, 60, 237, 114);
    auto* button = new TButton(form, form);
    button->SetBounds(10, 10, 75, 23);
    app.FormCreated(form);
    form->Show();
    app.ProcessMessages();
    const auto hwnd = reinterpret_cast<::HWND>(form->Handle());

    // From the system DPI to twice it, back, and to the same again: no step drifts.
    const DpiStep steps[] = {
        {192, {474, 228}, {20, 20, 170, 66}},
        {96, {237, 114}, {10, 10, 85, 33}},
        {96, {237, 114}, {10, 10, 85, 33}},
    };
    int at = 100;
    for (const DpiStep& s : steps) {
        const TRect outer = platform->GetWindowRect(form->Handle());
        RECT suggested{at, at + 10, at + outer.Width() * s.dpi / 96, at + 10 + outer.Height() * s.dpi / 96};
        SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(s.dpi, s.dpi), reinterpret_cast<::LPARAM>(&suggested));
        app.ProcessMessages();
        const TRect now = platform->GetWindowRect(form->Handle());
        EXPECT_EQ(platform->GetClientRect(form->Handle()), (TRect{0, 0, s.client.cx, s.client.cy})) << s.dpi;
        EXPECT_EQ((TPoint{now.left, now.top}), (TPoint{at, at + 10})) << s.dpi;
        EXPECT_EQ(
            (TRect{button->Left(), button->Top(), button->Left() + button->Width(), button->Top() + button->Height()}),
            s.button)
            << s.dpi;
        at += 50;
    }
}

}  // namespace
