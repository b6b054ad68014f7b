// A window's life on the screen through the calls and events that move it, without a server:
// each case is a sequence of steps and the life it must end in.
// gtest first: X11's macros (None, Bool ...) would break its names.
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/X11Window.h"

namespace plat {
namespace {

// Each step stands for one X11Window call, made in the switch below: Show and ShowAtOnce both call
// Show, with false and true; Framed and Unframed both call ReparentSeen, with true and false;
// Settled calls UnmapSettled.
enum class Step { Show, ShowAtOnce, Hide, Lost, Map, Unmap, Framed, Unframed, Settled };

// One scenario: its steps run in order on a fresh window, which must then be in life; name labels
// any failed expectation.
struct Case {
    const char* name;
    std::vector<Step> steps;
    X11Life life;
};

// Read the cases against each other. The same Show, Framed, Map, Unmap ends Iconic when nothing
// hid the window, but UnmapPending after a Hide. Only a later Unframed makes that Hidden.
const Case kCases[] = {
    {"a framed window shown waits for its map", {Step::Show}, X11Life::MapAsked},
    {"an unmanaged window is on the screen at once", {Step::ShowAtOnce}, X11Life::Mapped},
    {"mapped by the manager", {Step::Show, Step::Framed, Step::Map}, X11Life::Mapped},
    {"iconified", {Step::Show, Step::Framed, Step::Map, Step::Unmap}, X11Life::Iconic},
    {"restored from the icon", {Step::Show, Step::Framed, Step::Map, Step::Unmap, Step::Map}, X11Life::Mapped},
    {"unmapped by another client: mapped again", {Step::ShowAtOnce, Step::Lost}, X11Life::MapAsked},
    {"and back", {Step::ShowAtOnce, Step::Lost, Step::Map}, X11Life::Mapped},
    // A hide is over once the server has unmapped the window and the manager let its frame go.
    {"unmanaged hidden: until the unmap", {Step::ShowAtOnce, Step::Hide}, X11Life::UnmapPending},
    {"unmanaged hidden and unmapped", {Step::ShowAtOnce, Step::Hide, Step::Unmap}, X11Life::Hidden},
    {"framed hidden and unmapped: the frame is still up",
     {Step::Show, Step::Framed, Step::Map, Step::Hide, Step::Unmap},
     X11Life::UnmapPending},
    {"framed hidden, unmapped, given back to the root",
     {Step::Show, Step::Framed, Step::Map, Step::Hide, Step::Unmap, Step::Unframed},
     X11Life::Hidden},
    {"hidden before any map: nothing on the screen", {Step::Show, Step::Hide}, X11Life::Hidden},
    {"hidden before the map, framed already", {Step::Show, Step::Framed, Step::Hide}, X11Life::UnmapPending},
    {"a map that comes after the hide does not show it",
     {Step::Show, Step::Framed, Step::Hide, Step::Map},
     X11Life::UnmapPending},
    {"a manager that never answers the hide", {Step::ShowAtOnce, Step::Hide, Step::Settled}, X11Life::Hidden},
    {"a settled wait leaves a shown window shown",
     {Step::Show, Step::Framed, Step::Map, Step::Settled},
     X11Life::Mapped},
    {"a late unmap of a hidden window", {Step::ShowAtOnce, Step::Hide, Step::Settled, Step::Unmap}, X11Life::Hidden},
    {"a late map of a hidden window", {Step::ShowAtOnce, Step::Hide, Step::Settled, Step::Map}, X11Life::Hidden},
    {"shown again before the hide was seen", {Step::ShowAtOnce, Step::Hide, Step::ShowAtOnce}, X11Life::Mapped},
};

TEST(X11WindowLife, Steps) {
    // All calls share one time value, so no case here depends on time passing between steps.
    const auto now = X11Window::Clock::now();
    for (const Case& c : kCases) {
        // A new window per case keeps one case's state out of the next.
        X11Window w;
        for (Step s : c.steps) {
            switch (s) {
                case Step::Show: w.Show(false, now); break;
                case Step::ShowAtOnce: w.Show(true, now); break;
                case Step::Hide: w.Hide(); break;
                case Step::Lost: w.Lost(now); break;
                case Step::Map: w.MapSeen(); break;
                case Step::Unmap: w.UnmapSeen(); break;
                case Step::Framed: w.ReparentSeen(true); break;
                case Step::Unframed: w.ReparentSeen(false); break;
                case Step::Settled: w.UnmapSettled(); break;
            }
        }
        // The lives are compared as ints, so a mismatch is printed as a number.
        EXPECT_EQ(static_cast<int>(c.life), static_cast<int>(w.life)) << c.name;
        // Shown() must agree with the life: true for MapAsked, Mapped and Iconic only.
        // UnmapPending counts as not shown although the window may still be up.
        const bool shown = c.life == X11Life::MapAsked || c.life == X11Life::Mapped || c.life == X11Life::Iconic;
        EXPECT_EQ(shown, w.Shown()) << c.name;
    }
}

// Lost takes its own time point, one second before the Show here. It must set both mapShown and
// mapAsked to that point rather than keep the Show's time.
TEST(X11WindowLife, LostMapIsAskedAgainFromWhenItWasLost) {
    const auto since = X11Window::Clock::now() - std::chrono::seconds(1);
    X11Window w;
    w.Show(true, X11Window::Clock::now());
    w.Lost(since);
    EXPECT_EQ(since, w.mapShown);
    EXPECT_EQ(since, w.mapAsked);
}

// From no grab, WantGrab makes it Pending. A window already Retrying stays Retrying when WantGrab
// is called again, rather than dropping back to Pending.
TEST(X11WindowGrab, WantedAgainKeepsARetryGoing) {
    X11Window w;
    w.WantGrab();
    EXPECT_EQ(static_cast<int>(X11Grab::Pending), static_cast<int>(w.grab));
    w.grab = X11Grab::Retrying;
    w.WantGrab();
    EXPECT_EQ(static_cast<int>(X11Grab::Retrying), static_cast<int>(w.grab));
}

}  // namespace
}  // namespace plat
