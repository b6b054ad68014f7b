// The Wayland backend's pieces on the headless sway that sway.sh started (800x600, background
// 336699): outputs, layer surfaces and their buffers, and screen copies, read back through
// the compositor's own screen copy.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/clipboard/ClipboardLimits.h"
#include "platform/wayland/WaylandBufferPair.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandCursor.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandLayerSurface.h"
#include "platform/wayland/WaylandProbeMode.h"
#include "platform/wayland/WaylandScreenCopy.h"
#include "platform/wayland/WaylandScreenDC.h"
#include "platform/wayland/WaylandSeat.h"
#include "platform/wayland/WaylandToplevel.h"
#include "xdg-foreign-client-protocol.h"

namespace {

using namespace plat;
using Surface = WaylandLayerSurface;
using Clock = WaylandDisplay::Clock;

// The headless output's background colour, which any pixel without a surface shows.
constexpr std::uint32_t kBackground = 0x336699;
// Mode of the headless output in pixels.
constexpr TSize kOutput{800, 600};

class Wayland : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        display_ = WaylandDisplay::Open(nullptr, error);
        ASSERT_TRUE(display_) << error;
        // Every test needs both: surfaces are placed through layer shell and checked through
        // screen copy.
        ASSERT_TRUE(display_->LayerShell() && display_->ScreenCopy()) << "sway offers both";
        // The outputs are read before any test looks at the layout.
        ASSERT_TRUE(display_->DispatchUntil([&] { return display_->Outputs().AllDone(); }, Soon()));
        // The compositor draws the pointer into its screen copies: it waits where no test looks.
        const char* input = std::getenv("WAYLAND_INPUT");
        ASSERT_TRUE(input);
        // Sends the pointer to (700,20), away from every rectangle the tests read; a failing
        // command stops the setup.
        ASSERT_EQ(std::system((std::string(input) + " move 700 20").c_str()), 0);
    }

    // Every wait in these tests ends five seconds from now at the latest.
    static Clock::time_point Soon() { return Clock::now() + std::chrono::seconds(5); }

    // The output's pixels in rect (screen coordinates), as the compositor shows them.
    PixelBuffer Screen(const TRect& rect) {
        PixelBuffer seen(rect.Width(), rect.Height());
        // Read fills seen from its (0,0) with the rect's pixels.
        WaylandScreenDC(*display_).Read(rect, seen, 0, 0);
        return seen;
    }
    // Waits until the screen in rect shows what want(x, y) gives for each pixel of it.
    template <class Want>
    ::testing::AssertionResult ScreenShows(const TRect& rect, Want want) {
        // Returned as the failure message: "no copy" while no copy of the right size has come,
        // otherwise the first differing pixel of the latest copy.
        std::string last = "no copy";
        const auto deadline = Soon();
        do {
            const PixelBuffer seen = Screen(rect);
            // A copy of the wrong size counts as no match and is tried again.
            if (seen.width == rect.Width() && seen.height == rect.Height()) {
                last.clear();
                // Stops at the first differing pixel, row by row.
                for (std::int32_t y = 0; y < seen.height && last.empty(); ++y)
                    for (std::int32_t x = 0; x < seen.width && last.empty(); ++x)
                        if (seen.at(x, y) != want(rect.left + x, rect.top + y)) {
                            char text[96];
                            std::snprintf(text, sizeof text, "(%d,%d) is %06X, not %06X", rect.left + x, rect.top + y,
                                          seen.at(x, y), want(rect.left + x, rect.top + y));
                            last = text;
                        }
                if (last.empty()) return ::testing::AssertionSuccess();
            }
            // Events are handled for 20 ms between tries, so the compositor's new frames and copy
            // answers arrive; the predicate never holds, so the whole 20 ms is waited out.
            display_->DispatchUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(20));
        } while (Clock::now() < deadline);
        return ::testing::AssertionFailure() << last;
    }
    ::testing::AssertionResult ScreenIs(const TRect& rect, std::uint32_t colour) {
        // One colour over the whole rect.
        return ScreenShows(rect, [&](std::int32_t, std::int32_t) { return colour; });
    }

    // A surface shown with the placement and painted in one colour.
    std::unique_ptr<Surface> Shown(const Surface::Placement& p, std::uint32_t colour) {
        auto s = std::make_unique<Surface>(*display_, "tintorel-test");
        s->Place(p);
        // The size is known only once the compositor has configured the surface; a timeout fails
        // the test, but the code goes on.
        EXPECT_TRUE(display_->DispatchUntil([&] { return s->Configured(); }, Soon()));
        const TSize size = s->Size();
        // Painted whole and committed.
        s->Contents().Present(PixelBuffer(size.cx, size.cy, colour), {0, 0, size.cx, size.cy}, {0, 0});
        s->Contents().Commit();
        return s;
    }
    static Surface::Placement Corner(TSize size, Surface::Layer layer = Surface::Layer::Top) {
        Surface::Placement p;
        // Anchored to the bottom-right with no margins, so it sits in the corner of the area the
        // compositor leaves free.
        p.anchor = Surface::Bottom | Surface::Right;
        p.size = size;
        p.layer = layer;
        return p;
    }
    static Surface::Placement At(TRect r, Surface::Layer layer) {
        Surface::Placement p;
        // Anchored top-left, the margins put the surface at r's top-left in screen coordinates.
        p.anchor = Surface::Top | Surface::Left;
        p.marginLeft = r.left;
        p.marginTop = r.top;
        p.size = {r.Width(), r.Height()};
        p.layer = layer;
        p.exclusiveZone = -1;
        return p;
    }

    // Opened in SetUp, so each test gets its own connection.
    std::unique_ptr<WaylandDisplay> display_;
};

TEST_F(Wayland, OutputsAreReadInTheLogicalLayoutAndFollowAScaleChange) {
    const WaylandOutputs::Output* primary = display_->Outputs().Primary();
    ASSERT_TRUE(primary);
    EXPECT_EQ(display_->Outputs().PrimaryRect(), (TRect{0, 0, 800, 600}));
    EXPECT_EQ(primary->mode, kOutput);
    // At finds the output that holds a point; (800,0) is one past the right edge.
    EXPECT_EQ(display_->Outputs().At({799, 599}), primary);
    EXPECT_EQ(display_->Outputs().At({800, 0}), nullptr) << "outside every output";

    // The program's coordinates are the output's pixels whatever the scale.
    struct Case {
        const char* scale;
        TRect logical;
        std::int32_t factor;  // wl_output's, whole
        double pixelScale;
    };
    // Scale 1.5 gives a logical 533x400 and wl_output's whole factor 2. The case of 1 comes last,
    // putting the output back for the tests that follow.
    for (const Case& c : {Case{"2", {0, 0, 400, 300}, 2, 2.0}, Case{"1.5", {0, 0, 533, 400}, 2, 1.5},
                          Case{"1", {0, 0, 800, 600}, 1, 1.0}}) {
        ASSERT_EQ(std::system((std::string("swaymsg -q output HEADLESS-1 scale ") + c.scale).c_str()), 0);
        EXPECT_TRUE(display_->DispatchUntil(
            [&] { return display_->Outputs().PrimaryRect() == c.logical && primary->scale == c.factor; }, Soon()))
            << "scale " << c.scale;
        EXPECT_EQ(primary->mode, kOutput) << "the mode stays";
        EXPECT_EQ(display_->Outputs().PixelScale(), c.pixelScale) << "scale " << c.scale;
        // OnScreen stays 800x600 at every scale.
        EXPECT_EQ(display_->Outputs().OnScreen(*primary), (TRect{0, 0, 800, 600})) << "scale " << c.scale;
        EXPECT_EQ(display_->Outputs().At({799, 599}), primary) << "scale " << c.scale;
    }
}

TEST_F(Wayland, ScreenCopiesAreExactAndInScreenCoordinates) {
    PixelBuffer pattern(64, 48);
    // Red x*4, green y*5 and blue x^y all stay under 256 for 64x48, so neighbouring pixels differ
    // and an off-by-one shift shows.
    for (std::int32_t y = 0; y < pattern.height; ++y)
        for (std::int32_t x = 0; x < pattern.width; ++x) pattern.at(x, y) = (x * 4) << 16 | (y * 5) << 8 | (x ^ y);
    const TRect where{300, 200, 364, 248};
    auto s = std::make_unique<Surface>(*display_, "tintorel-test");
    s->Place(At(where, Surface::Layer::Top));
    ASSERT_TRUE(display_->DispatchUntil([&] { return s->Configured(); }, Soon()));
    s->Contents().Present(pattern, {0, 0, 64, 48}, {0, 0});
    s->Contents().Commit();

    const auto want = [&](std::int32_t x, std::int32_t y) {
        // The pattern inside the surface, the background everywhere else.
        return where.Contains({x, y}) ? pattern.at(x - where.left, y - where.top) : kBackground;
    };
    EXPECT_TRUE(ScreenShows(where, want)) << "the surface alone";
    // Rects that reach past the surface or sit at the output's edge check that copies use screen
    // coordinates.
    EXPECT_TRUE(ScreenShows({290, 190, 320, 215}, want)) << "across its top-left corner";
    EXPECT_TRUE(ScreenShows({0, 0, 1, 1}, want)) << "one pixel of the desktop";
    EXPECT_TRUE(ScreenShows({736, 568, 800, 600}, want)) << "the output's corner";
}

TEST_F(Wayland, CornerSurfaceSitsAtTheWorkAreasCornerAndMakesRoomForAPanel) {
    const TSize size{237, 114};
    auto main = Shown(Corner(size), 0xFF0000);
    // A 237x114 surface in the corner of 800x600 covers x 563..799 and y 486..599.
    EXPECT_TRUE(ScreenIs({800 - 237, 600 - 114, 800, 600}, 0xFF0000));
    // The column just left of it shows the background.
    EXPECT_TRUE(ScreenIs({800 - 238, 600 - 114, 800 - 237, 600}, kBackground)) << "left of it";

    Surface::Placement bar;
    bar.anchor = Surface::Bottom | Surface::Left | Surface::Right;
    bar.size = {0, 30};
    // The panel reserves 30 rows at the bottom, so the corner surface moves up by 30, to y
    // 456..569.
    bar.exclusiveZone = 30;
    auto panel = Shown(bar, 0x00FF00);
    EXPECT_TRUE(ScreenIs({0, 570, 800, 600}, 0x00FF00)) << "the panel";
    EXPECT_TRUE(ScreenIs({800 - 237, 600 - 30 - 114, 800, 570}, 0xFF0000)) << "above the panel";
}

TEST_F(Wayland, LayersDecideWhichSurfaceCoversTheOther) {
    const TRect r{100, 100, 200, 160};
    auto other = Shown(At(r, Surface::Layer::Top), 0x0000FF);
    auto ours = Shown(At(r, Surface::Layer::Bottom), 0xFF0000);
    EXPECT_TRUE(ScreenIs(r, 0x0000FF)) << "ours below, on the bottom layer";
    // Placed again, on the overlay layer, and presented again at 100x60.
    ours->Place(At(r, Surface::Layer::Overlay));
    ours->Contents().Present(PixelBuffer(100, 60, 0xFF0000), {0, 0, 100, 60}, {0, 0});
    ours->Contents().Commit();
    EXPECT_TRUE(ScreenIs(r, 0xFF0000)) << "ours above, on the overlay layer";
    // Hiding it uncovers the blue surface.
    ours->Hide();
    EXPECT_TRUE(ScreenIs(r, 0x0000FF)) << "hidden";
}

// Double buffering: each commit goes in a buffer the compositor has released, and a buffer
// that last showed an older frame gets every change made since.
TEST_F(Wayland, PiecesPresentedOverSeveralFramesAllShow) {
    const TRect r{400, 300, 480, 360};
    auto s = Shown(At(r, Surface::Layer::Top), 0xFF0000);
    EXPECT_TRUE(ScreenIs(r, 0xFF0000));
    struct Piece {
        TRect rect;  // surface coordinates
        std::uint32_t colour;
    };
    const Piece pieces[] = {{{0, 0, 10, 10}, 0x00FF00}, {{70, 50, 80, 60}, 0x0000FF}, {{30, 20, 50, 40}, 0xFFFF00}};
    for (const Piece& p : pieces) {
        s->Contents().Present(PixelBuffer(p.rect.Width(), p.rect.Height(), p.colour),
                              {0, 0, p.rect.Width(), p.rect.Height()}, {p.rect.left, p.rect.top});
        s->Contents().Commit();
        // The 50 ms wait always runs out because the predicate never holds; the assertion fails
        // only if the connection is lost in the meantime.
        ASSERT_TRUE(display_->DispatchUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(50)) ||
                    !display_->Lost());
    }
    EXPECT_TRUE(ScreenShows(r, [&](std::int32_t x, std::int32_t y) {
        // A pixel inside a piece, offset by the surface's position, shows that piece's colour; the
        // rest stays red.
        for (const Piece& p : pieces)
            if (p.rect.Offset(r.left, r.top).Contains({x, y})) return p.colour;
        return 0xFF0000u;
    }));
    // A present of a piece that reaches outside the surface or the source keeps to both.
    PixelBuffer wide(40, 40, 0x00FFFF);
    // Source rect (-10,-10)-(50,50) of a 40x40 buffer, placed at surface point (60,40): only
    // source (0,0)-(40,40) exists, landing at (70,50), and the 80x60 surface cuts it to
    // (70,50)-(80,60), the area checked below.
    s->Contents().Present(wide, {-10, -10, 50, 50}, {60, 40});
    s->Contents().Commit();
    EXPECT_TRUE(ScreenIs({r.left + 70, r.top + 50, r.right, r.bottom}, 0x00FFFF));
}

// sway's own view of its windows, as JSON.
std::string SwayTree() {
    std::string out;
    if (FILE* p = popen("swaymsg -t get_tree", "r")) {
        std::array<char, 4096> chunk;
        // Read in 4 KB chunks until the end; if popen fails, the string stays empty.
        for (std::size_t n; (n = fread(chunk.data(), 1, chunk.size(), p)) > 0;) out.append(chunk.data(), n);
        pclose(p);
    }
    return out;
}

TEST_F(Wayland, ToplevelIsAWindowOfTheDesktopThatTheDesktopFramesActivatesAndAsksToClose) {
    WaylandToplevel::Style style;
    style.title = "Tintorel toplevel";
    style.appId = "tintorel-test";
    style.size = {200, 100};
    WaylandToplevel first(*display_, style);
    std::vector<bool> activations;
    int closes = 0;
    // Every change of activation is recorded in order.
    first.onActivated = [&](bool on) { activations.push_back(on); };
    first.onClose = [&] { ++closes; };
    // Presented before Show; that content must appear once the window maps.
    first.Contents().Present(PixelBuffer(200, 100, 0x0000FF), {0, 0, 200, 100}, {0, 0});
    first.Show();
    ASSERT_TRUE(display_->DispatchUntil([&] { return first.Mapped() && first.Activated(); }, Soon()));
    EXPECT_TRUE(first.FramedByDesktop()) << "sway offers server-side frames";
    EXPECT_NE(SwayTree().find("\"name\": \"Tintorel toplevel\""), std::string::npos);

    // sway moves the window, found by its app id, to (100,100), so the screen checks know where it
    // is.
    ASSERT_EQ(std::system("swaymsg -q '[app_id=tintorel-test] move position 100 100'"), 0);
    EXPECT_TRUE(ScreenIs({100, 100, 300, 200}, 0x0000FF)) << "what was presented before it was shown";
    // The column just right of the 200-pixel width shows the background.
    EXPECT_TRUE(ScreenIs({300, 100, 301, 200}, kBackground)) << "a fixed size";

    first.SetTitle("renamed");
    EXPECT_TRUE(
        display_->DispatchUntil([&] { return SwayTree().find("\"name\": \"renamed\"") != std::string::npos; }, Soon()));

    style.title = "second";
    WaylandToplevel second(*display_, style);
    second.Contents().Present(PixelBuffer(200, 100, 0x00FF00), {0, 0, 200, 100}, {0, 0});
    second.Show();
    // The new window takes the activation from the first.
    ASSERT_TRUE(display_->DispatchUntil([&] { return second.Activated() && !first.Activated(); }, Soon()));
    // So far the first window has seen one gain and one loss.
    EXPECT_EQ(activations, (std::vector<bool>{true, false})) << "the first hears it lost the activation";
    second.Hide();
    EXPECT_TRUE(display_->DispatchUntil([&] { return first.Activated(); }, Soon())) << "and back";

    // sway's kill asks the window to close.
    ASSERT_EQ(std::system("swaymsg -q '[title=renamed] kill'"), 0);
    EXPECT_TRUE(display_->DispatchUntil([&] { return closes == 1; }, Soon()));
    EXPECT_TRUE(first.Mapped()) << "a close is a request: the window decides";
    first.Hide();
    EXPECT_TRUE(ScreenIs({100, 100, 300, 200}, kBackground)) << "hidden";
}

// A window of ours at (100, 100) with the keyboard, and what the seat says.
class WaylandInput : public Wayland {
protected:
    void SetUp() override {
        Wayland::SetUp();
        // Every seat event is appended to events_, which the tests read and clear.
        seat_ =
            std::make_unique<WaylandSeat>(display_->BindSeat(), [this](const SeatEvent& e) { events_.push_back(e); });
        WaylandToplevel::Style style;
        style.title = "input";
        style.appId = "tintorel-input";
        style.size = {200, 100};
        window_ = std::make_unique<WaylandToplevel>(*display_, style);
        window_->Contents().Present(PixelBuffer(200, 100, 0x808080), {0, 0, 200, 100}, {0, 0});
        window_->Show();
        ASSERT_TRUE(display_->DispatchUntil([&] { return window_->Activated(); }, Soon()));
        // With the window's top-left at (100,100), screen point (150,130) becomes surface point
        // (50,30).
        ASSERT_EQ(std::system("swaymsg -q '[app_id=tintorel-input] move position 100 100'"), 0);
        ASSERT_TRUE(
            Until([&] { return seat_->HasPointer() && seat_->HasKeyboard() && Last(SeatEvent::Kind::KeyboardEnter); }));
    }
    // background: the actions go on while the test handles what they bring.
    static void Input(const std::string& actions, bool background = false) {
        // The actions go to the command named by WAYLAND_INPUT; in the background, " &" lets
        // system return at once.
        const std::string cmd = std::string(std::getenv("WAYLAND_INPUT")) + " " + actions + (background ? " &" : "");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << actions;
    }
    // Handles events, and key repeats as they fall due, until done() holds.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = Soon();
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            // Waits at most 50 ms, or less when a key repeat falls due sooner, so repeats are sent
            // on time.
            auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
            if (seat_->NextRepeat()) until = std::min(until, *seat_->NextRepeat());
            // A failed wait means the connection is gone, and the loop gives up.
            if (!display_->WaitAndDispatch(until)) return false;
            seat_->SendRepeats(Clock::now());
        }
        return true;
    }
    const SeatEvent* Last(SeatEvent::Kind kind) const {
        // Scans from the newest, so the latest event of that kind is returned, or nullptr when
        // there is none.
        for (auto e = events_.rbegin(); e != events_.rend(); ++e)
            if (e->kind == kind) return &*e;
        return nullptr;
    }
    std::vector<SeatEvent> Keys() const {
        std::vector<SeatEvent> keys;
        for (const SeatEvent& e : events_)
            if (e.kind == SeatEvent::Kind::Key) keys.push_back(e);
        return keys;
    }

    std::unique_ptr<WaylandSeat> seat_;
    std::unique_ptr<WaylandToplevel> window_;
    std::vector<SeatEvent> events_;
};

TEST_F(WaylandInput, PointerComesInSurfaceCoordinatesWithTheButtonsSerials) {
    Input("move 150 130");
    // The position may come on a move or on the enter, depending on how the pointer came in.
    ASSERT_TRUE(Until([&] {
        const SeatEvent* e = Last(SeatEvent::Kind::PointerMove);
        if (!e) e = Last(SeatEvent::Kind::PointerEnter);
        return e && e->surface == window_->Surface() && e->at == TPoint{50, 30};
    }));
    events_.clear();
    Input("click");
    // Waits for the release.
    ASSERT_TRUE(Until([&] { return Last(SeatEvent::Kind::Button) && !Last(SeatEvent::Kind::Button)->down; }));
    std::vector<SeatEvent> buttons;
    for (const SeatEvent& e : events_)
        if (e.kind == SeatEvent::Kind::Button) buttons.push_back(e);
    // One press and one release.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].down);
    EXPECT_EQ(buttons[0].button, std::uint32_t(BTN_LEFT));
    EXPECT_EQ(buttons[0].at, (TPoint{50, 30}));
    EXPECT_NE(buttons[0].serial, 0u);
    EXPECT_EQ(seat_->LastInputSerial(), buttons[0].serial) << "a press's serial is kept for the clipboard";
    Input("move 500 400");
    EXPECT_TRUE(Until([&] { return Last(SeatEvent::Kind::PointerLeave) != nullptr; })) << "the pointer left";
}

TEST_F(WaylandInput, KeysComeWithTheirKeysymTextAndModifiers) {
    struct Case {
        const char* combo;
        xkb_keysym_t keysym;
        const char* text;
        std::uint32_t modifiers;
    };
    // Each case gives the input tool's key name, the keysym expected, and the text and modifiers
    // of the press.
    const Case cases[] = {
        {"F5", XKB_KEY_F5, "", 0},
        {"a", XKB_KEY_a, "a", 0},
        {"shift+a", XKB_KEY_a, "A", SeatEvent::Shift},
        {"question", XKB_KEY_slash, "?", SeatEvent::Shift},
        {"ctrl+v", XKB_KEY_v, "\x16", SeatEvent::Control},
        {"alt+x", XKB_KEY_x, "x", SeatEvent::Alt},
        {"Escape", XKB_KEY_Escape, "\x1b", 0},
    };
    for (const Case& c : cases) {
        events_.clear();
        Input(std::string("key ") + c.combo);
        // Waits for that keysym's release, by which time the press has come too.
        ASSERT_TRUE(Until([&] {
            for (const SeatEvent& e : Keys())
                if (e.keysym == c.keysym && !e.down) return true;
            return false;
        })) << c.combo;
        std::optional<SeatEvent> press;
        // The latest press of that keysym.
        for (const SeatEvent& e : Keys())
            if (e.keysym == c.keysym && e.down) press = e;
        ASSERT_TRUE(press) << c.combo;
        EXPECT_EQ(press->text, c.text) << c.combo;
        EXPECT_EQ(press->modifiers, c.modifiers) << c.combo;
        EXPECT_EQ(press->surface, window_->Surface()) << c.combo;
        EXPECT_FALSE(press->repeat) << c.combo;
    }
}

TEST_F(WaylandInput, AKeyHeldDownRepeatsAtTheCompositorsRate) {
    ASSERT_GT(seat_->RepeatRate(), 0);
    // Milliseconds between repeats: a rate of 25 gives 40.
    const int interval = 1000 / seat_->RepeatRate();
    // Held for the delay plus ten intervals, in the background, so Until sends repeats while the
    // key is down.
    Input("press F3 wait " + std::to_string(seat_->RepeatDelay() + 10 * interval) + " release F3", true);
    ASSERT_TRUE(Until([&] {
        const std::vector<SeatEvent> keys = Keys();
        return !keys.empty() && !keys.back().down;
    }));
    const std::vector<SeatEvent> keys = Keys();
    ASSERT_GE(keys.size(), 3u);
    const std::uint32_t pressed = keys.front().time, released = keys.back().time;
    int repeats = 0;
    for (const SeatEvent& e : keys) {
        EXPECT_EQ(e.keysym, std::uint32_t(XKB_KEY_F3));
        if (!e.repeat) continue;
        ++repeats;
        EXPECT_TRUE(e.down);
        EXPECT_GE(e.time, pressed + std::uint32_t(seat_->RepeatDelay())) << "not before the delay";
    }
    // Repeats expected for the time held: with a delay of 600, an interval of 40 and 1000 ms held,
    // (1000-600)/40+1 = 11; the count may be off by 2 for timing.
    const int expected = (int(released - pressed) - seat_->RepeatDelay()) / interval + 1;
    EXPECT_NEAR(repeats, expected, 2) << "held " << released - pressed << " ms";
    // No repeat is pending after the release.
    EXPECT_FALSE(seat_->NextRepeat()) << "a release ends the repeat";
}

TEST_F(WaylandInput, OurCrosshairShowsWithItsCentrePixelLeftToTheScreen) {
    window_->Contents().Present(PixelBuffer(200, 100, 0xFF0000), {0, 0, 200, 100}, {0, 0});
    window_->Contents().Commit();
    // A 21-pixel crosshair with its hotspot at (10,10), its centre.
    WaylandCursor cursor(*display_, WaylandCursor::Crosshair(21), {10, 10});
    Input("move 150 130");
    ASSERT_TRUE(Until([&] {
        const SeatEvent* e = Last(SeatEvent::Kind::PointerEnter);
        return e && e->surface == window_->Surface();
    }));
    // The cursor is set with the serial of the pointer's enter on our window.
    cursor.ShowOn(seat_->Pointer(), Last(SeatEvent::Kind::PointerEnter)->serial);
    // The image spans 150±10 and 130±10. For example (150,135) is on a line and black, (151,135)
    // is beside it and white, (152,135) shows the red window, and (150,130) itself shows red.
    EXPECT_TRUE(ScreenShows({135, 115, 166, 146}, [](std::int32_t x, std::int32_t y) -> std::uint32_t {
        const std::int32_t dx = std::abs(x - 150), dy = std::abs(y - 130);
        if (dx > 10 || dy > 10) return 0xFF0000;  // beyond the image
        if (dx == 0 && dy == 0) return 0xFF0000;  // the centre shows what is below
        if (dx == 0 || dy == 0) return 0x000000;  // the lines
        if (dx == 1 || dy == 1) return 0xFFFFFF;  // their edges
        return 0xFF0000;
    }));
}

TEST_F(WaylandInput, ProbeModeTakesThePointerAndKeysAndReadsTheSquareAroundIt) {
    PixelBuffer pattern(64, 48);
    for (std::int32_t y = 0; y < pattern.height; ++y)
        for (std::int32_t x = 0; x < pattern.width; ++x) pattern.at(x, y) = (x * 4) << 16 | (y * 5) << 8 | 0x40;
    const TRect where{300, 200, 364, 248};
    auto known = std::make_unique<Surface>(*display_, "tintorel-test");
    known->Place(At(where, Surface::Layer::Top));
    ASSERT_TRUE(display_->DispatchUntil([&] { return known->Configured(); }, Soon()));
    known->Contents().Present(pattern, {0, 0, 64, 48}, {0, 0});
    known->Contents().Commit();

    ASSERT_TRUE(WaylandProbeMode::Possible(*display_));
    WaylandProbeMode probe(*display_);
    std::size_t fed = 0;
    auto feed = [&] {
        // Feeds the probe only the seat events it has not had yet; fed is reset whenever events_
        // is cleared.
        for (; fed < events_.size(); ++fed) probe.Handle(events_[fed], seat_->Pointer());
    };
    probe.Start();
    // Start takes effect through the event loop.
    ASSERT_TRUE(Until([&] { return probe.On(); }));
    const auto under = [&](std::int32_t x, std::int32_t y) {
        return where.Contains({x, y}) ? pattern.at(x - where.left, y - where.top) : kBackground;
    };
    EXPECT_TRUE(ScreenShows(where, under)) << "the probe's surface is transparent";

    Input("move 310 210");
    ASSERT_TRUE(Until([&] {
        feed();
        return probe.Pointer() == TPoint{310, 210};
    }));
    // A 65-pixel square centred on the pointer: index 32 is (310,210), so (37,37) is screen
    // (315,215), pattern (15,15), and (0,64) is screen (278,242), left of the surface.
    const PixelBuffer square = probe.Square(65);
    ASSERT_EQ(square.width, 65);
    EXPECT_EQ(square.at(32, 32), pattern.at(10, 10)) << "the pixel under the pointer, through the crosshair";
    EXPECT_EQ(square.at(37, 37), pattern.at(15, 15)) << "off the crosshair's lines";
    EXPECT_EQ(square.at(37, 32), 0u) << "the crosshair's line: the compositor draws the pointer in";
    EXPECT_EQ(square.at(0, 64), kBackground) << "the desktop";

    events_.clear();
    fed = 0;
    // F1, a move onto the window and a click, all while the probe is on.
    Input("key F1 move 150 130 click");
    ASSERT_TRUE(Until([&] { return Last(SeatEvent::Kind::Button) && !Last(SeatEvent::Kind::Button)->down; }));
    EXPECT_EQ(Last(SeatEvent::Kind::Key)->surface, probe.Surface()) << "the keys come to the probe";
    EXPECT_EQ(Last(SeatEvent::Kind::Button)->surface, probe.Surface()) << "the click reaches no other window";

    // After Stop, a move onto the window must give the window a pointer enter.
    probe.Stop();
    events_.clear();
    Input("move 151 131");
    EXPECT_TRUE(Until([&] {
        const SeatEvent* e = Last(SeatEvent::Kind::PointerEnter);
        return e && e->surface == window_->Surface();
    })) << "the window below gets the pointer back";
}

// The clipboard between the program and wl-clipboard's programs, served from the test's loop.
class WaylandClipboardTest : public WaylandInput {
protected:
    void SetUp() override {
        WaylandInput::SetUp();
        clipboard_ = std::make_unique<WaylandClipboard>(display_->DataDevices(), display_->BindSeat());
    }
    void TearDown() override {
        // Kills each background process group and reaps its shell.
        for (pid_t p : background_) {
            kill(-p, SIGKILL);  // the shell and what it started
            waitpid(p, nullptr, 0);
        }
    }
    // One round of the wait with the clipboard's descriptors, then its service.
    bool Pump(Clock::time_point until) {
        std::vector<pollfd> fds;
        // The clipboard's open transfers are waited on together with the display's socket.
        clipboard_->PollFds(fds);
        // Wakes early for the clipboard's next deadline.
        if (auto next = clipboard_->NextDeadline()) until = std::min(until, *next);
        const bool alive = display_->WaitAndDispatch(until, &fds);
        // Service runs after each wait, whether or not anything came.
        clipboard_->Service();
        return alive;
    }
    pid_t Start(const std::string& cmd) {
        pid_t pid = -1;
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // With a group of its own, kill(-p) in TearDown reaches sh and every program it started.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // a group of its own, to stop it whole
        posix_spawnattr_setpgroup(&attr, 0);
        EXPECT_EQ(posix_spawnp(&pid, "sh", nullptr, &attr, const_cast<char**>(argv), environ), 0);
        posix_spawnattr_destroy(&attr);
        return pid;
    }
    // Runs cmd while the clipboard is served; its exit status, or -1 when it took too long.
    int Run(const std::string& cmd) {
        const pid_t pid = Start(cmd);
        const auto deadline = Soon();
        int status = 0;
        // The clipboard is served while waiting, since cmd may be reading from it; a child still
        // running at the deadline or after the connection is lost is left for TearDown to kill.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline || !Pump(Clock::now() + std::chrono::milliseconds(10))) {
                background_.push_back(pid);
                return -1;
            }
        }
        // A child killed by a signal also counts as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Paste() {
        std::optional<std::string> text;
        clipboard_->RequestText([&](const std::string& t) { text = t; });
        const auto deadline = Soon();
        // Runs until an answer, the deadline or a lost connection; no answer reads as "<no
        // answer>".
        while (!text && Clock::now() < deadline && Pump(deadline)) {
        }
        return text.value_or("<no answer>");
    }
    static std::string File(const std::string& path) {
        std::ostringstream s;
        s << std::ifstream(path, std::ios::binary).rdbuf();
        return s.str();
    }
    static WaylandClipboard::Provider Constant(const std::string& text) {
        // One shared buffer: every read returns the same bytes without building them again.
        auto bytes = std::make_shared<const std::vector<unsigned char>>(text.begin(), text.end());
        return [bytes] { return bytes; };
    }
    // An offer needs a recent input serial, and a key press gives one.
    std::uint32_t KeySerial() {
        Input("key a");
        EXPECT_TRUE(Until([&] { return !Keys().empty() && !Keys().back().down; }));
        return seat_->LastInputSerial();
    }

    std::unique_ptr<WaylandClipboard> clipboard_;
    std::vector<pid_t> background_;
    // A file name of this process in the test's temporary directory.
    const std::string out_ = testing::TempDir() + "wayland_clip_" + std::to_string(getpid());
};

TEST_F(WaylandClipboardTest, OurTextReachesOtherProgramsAsEveryTextType) {
    const std::string ours = "Tintorel \xE2\x9C\x93 \xE9\xA2\x9C\xE8\x89\xB2";
    const char* types[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};
    std::vector<WaylandClipboard::Format> formats;
    // The same text under each type.
    for (const char* t : types) formats.push_back({t, Constant(ours)});
    ASSERT_TRUE(clipboard_->Offer(formats, KeySerial()));
    ASSERT_TRUE(display_->Roundtrip()) << "the compositor has it before another program looks";
    for (const char* t : types) {
        // wl-paste -n adds no newline, so the file must match exactly.
        EXPECT_EQ(Run(std::string("wl-paste -n -t '") + t + "' >" + out_), 0) << t;
        EXPECT_EQ(File(out_), ours) << t;
    }
    EXPECT_TRUE(clipboard_->Owned());
    EXPECT_EQ(Paste(), ours) << "our own offer reads back";
    std::remove(out_.c_str());
}

TEST_F(WaylandClipboardTest, AStalledReaderHoldsUpNoOtherReader) {
    // 4 MiB, more than a pipe holds, so a reader that never drains it stalls the transfer.
    const std::string big(4 << 20, 'x');
    ASSERT_TRUE(clipboard_->Offer({{"text/plain", Constant(big)}}, KeySerial()));
    ASSERT_TRUE(display_->Roundtrip());
    // The first reader's output goes to a program that never reads it.
    background_.push_back(Start("wl-paste -n -t text/plain | sleep 60"));
    // 200 ms of service lets the first transfer start and fill its pipe.
    for (int i = 0; i < 20; ++i) Pump(Clock::now() + std::chrono::milliseconds(10));
    EXPECT_EQ(Run("wl-paste -n -t text/plain >" + out_), 0);
    EXPECT_EQ(File(out_).size(), big.size());
    // Compared as a bool, so a mismatch does not print 4 MiB.
    EXPECT_TRUE(File(out_) == big);
    std::remove(out_.c_str());
}

// Two files that together pass the bound on what transfers hold, each read by a reader that
// stalls: the older reader is given up for the newer one, which gets its file whole.
TEST_F(WaylandClipboardTest, AStalledReaderOfAnotherFileGivesWayWhenBothPassTheBound) {
    // Each file is half the bound plus 1 MiB, so the two together pass it by 2 MiB while either
    // alone stays under it.
    const std::size_t size = kClipboardTransferMemory / 2 + (1 << 20);
    auto a = std::make_shared<const std::vector<unsigned char>>(size, 'a');
    auto b = std::make_shared<const std::vector<unsigned char>>(size, 'b');
    ASSERT_TRUE(clipboard_->Offer({{"text/a", [a] { return a; }}, {"text/b", [b] { return b; }}}, KeySerial()));
    ASSERT_TRUE(display_->Roundtrip());
    // The first count is written to a .tmp name and then renamed, so countA appears only once
    // complete.
    const std::string countA = out_ + ".a", countB = out_ + ".b";
    // The first reader takes nothing for 4 s, then counts what came.
    background_.push_back(
        Start("wl-paste -n -t text/a | { sleep 4; wc -c >" + countA + ".tmp; mv " + countA + ".tmp " + countA + "; }"));
    // 500 ms of service before the second reader starts.
    for (int i = 0; i < 50; ++i) Pump(Clock::now() + std::chrono::milliseconds(10));
    // The second reader stalls too, for 1 s, before counting.
    EXPECT_EQ(Run("wl-paste -n -t text/b | { sleep 1; wc -c >" + countB + "; }"), 0);
    // Served until the first count appears, for up to 10 s.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!std::ifstream(countA) && Clock::now() < deadline) Pump(Clock::now() + std::chrono::milliseconds(10));
    // The "0" in front turns an empty or missing count into 0 rather than an exception.
    EXPECT_EQ(std::stoul("0" + File(countB)), size) << "the newer reader gets its file whole";
    EXPECT_LT(std::stoul("0" + File(countA)), size) << "the older one was given up";
    std::remove(countA.c_str());
    std::remove(countB.c_str());
}

TEST_F(WaylandClipboardTest, PasteReadsAnotherProgramsTextWithinItsLimits) {
    ASSERT_EQ(Run("printf 'from another program' | wl-copy"), 0);
    EXPECT_EQ(Paste(), "from another program");
    EXPECT_FALSE(clipboard_->Owned());

    // 17,000,000 bytes is more than 16 MiB (16,777,216).
    ASSERT_EQ(Run("head -c 17000000 /dev/zero | tr '\\0' a | wl-copy"), 0);
    EXPECT_EQ(Paste(), "") << "more than 16 MB is refused";
    ASSERT_EQ(Run("printf 'not text' | wl-copy -t image/png"), 0);
    EXPECT_EQ(Paste(), "") << "not text";
    ASSERT_EQ(Run("wl-copy --clear"), 0);
    EXPECT_EQ(Paste(), "") << "nothing";
}

// The handle a portal's dialog takes to sit over our window: one the compositor knows, for as
// long as the window is shown.
TEST_F(Wayland, AWindowExportsAHandleThatAnotherClientCanImport) {
    WaylandToplevel::Style style;
    style.title = "exported";
    style.size = {100, 50};
    WaylandToplevel window(*display_, style);
    // No handle while the window is hidden.
    EXPECT_EQ(window.ExportHandle(), "") << "hidden";
    window.Contents().Present(PixelBuffer(100, 50, 0x808080), {0, 0, 100, 50}, {0, 0});
    window.Show();
    ASSERT_TRUE(display_->DispatchUntil([&] { return window.Mapped(); }, Soon()));
    const std::string handle = window.ExportHandle();
    ASSERT_FALSE(handle.empty());
    // Asked again while shown, it gives the same handle.
    EXPECT_EQ(window.ExportHandle(), handle) << "one export while it is shown";

    // Another connection, as the portal's would be; an unknown handle is refused at once.
    std::string error;
    auto other = WaylandDisplay::Open(nullptr, error);
    ASSERT_TRUE(other) << error;
    zxdg_importer_v2* importer = nullptr;
    wl_registry* registry = wl_display_get_registry(other->Display());
    // Binds the importer when the registry lists it; data points at importer.
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
            if (std::string(interface) == zxdg_importer_v2_interface.name)
                *static_cast<zxdg_importer_v2**>(data) =
                    static_cast<zxdg_importer_v2*>(wl_registry_bind(r, name, &zxdg_importer_v2_interface, 1));
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &listener, &importer);
    ASSERT_TRUE(other->Roundtrip() && importer);
    struct Case {
        std::string handle;
        bool known;
    };
    // The exported handle must import; a made-up one must be destroyed by the compositor at once.
    for (const Case& c : {Case{handle, true}, Case{"no-such-handle", false}}) {
        bool destroyed = false;
        zxdg_imported_v2* imported = zxdg_importer_v2_import_toplevel(importer, c.handle.c_str());
        // Static, so the listener outlives this block, as libwayland keeps its address.
        static const zxdg_imported_v2_listener importedListener = {
            [](void* data, zxdg_imported_v2*) { *static_cast<bool*>(data) = true; }};
        zxdg_imported_v2_add_listener(imported, &importedListener, &destroyed);
        // One roundtrip is enough for the compositor's answer to an unknown handle.
        ASSERT_TRUE(other->Roundtrip());
        EXPECT_EQ(destroyed, !c.known) << c.handle;
        zxdg_imported_v2_destroy(imported);
    }
    zxdg_importer_v2_destroy(importer);
    wl_registry_destroy(registry);
}

// The compositor goes away under a waiting program: the wait ends at once and says so.
TEST(WaylandLost, AWaitEndsWhenTheCompositorGoes) {
    std::string error;
    auto display = WaylandDisplay::Open(nullptr, error);
    ASSERT_TRUE(display) << error;
    // sway may end before it answers; the outcome shows below.
    if (std::system("swaymsg -q exit 2>/dev/null") != 0) std::fprintf(stderr, "swaymsg exit: no answer\n");
    const auto start = WaylandDisplay::Clock::now();
    bool alive = true;
    // No deadline is given, so each wait ends only on events or on the loss; the 10 s bound on the
    // loop caps the test.
    while (alive && WaylandDisplay::Clock::now() - start < std::chrono::seconds(10))
        alive = display->WaitAndDispatch(std::nullopt);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(display->Lost());
    // The loss was noticed within 5 s.
    EXPECT_LT(WaylandDisplay::Clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(display->Roundtrip()) << "and stays lost";
    error.clear();
    EXPECT_EQ(WaylandDisplay::Open(nullptr, error), nullptr) << "no compositor to open";
    EXPECT_FALSE(error.empty()) << "and a reason";
}

// Releases come from the compositor; the pieces test above needs them for its third frame.
TEST_F(Wayland, BufferPairNeverHandsOutABufferTheCompositorHolds) {
    // The pair holds at most two buffers.
    WaylandBufferPair pair(display_->Shm());
    // A bare surface that is never committed, so nothing attached to it is released during the
    // test.
    wl_surface* surface = wl_compositor_create_surface(display_->Compositor());
    WaylandShmBuffer* first = pair.Next({16, 16});
    ASSERT_TRUE(first);
    // Without an attach the first stays free and is handed out again.
    EXPECT_EQ(pair.Next({16, 16}), first) << "a free buffer is reused";
    // Attaching makes it busy until the compositor releases it.
    first->AttachTo(surface);
    WaylandShmBuffer* second = pair.Next({16, 16});
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "the first is busy";
    // A new size drops the free 16x16 buffer and keeps the busy one.
    WaylandShmBuffer* bigger = pair.Next({32, 16});
    ASSERT_TRUE(bigger);
    EXPECT_EQ(bigger->Size(), (TSize{32, 16}));
    EXPECT_EQ(pair.Count(), 2u) << "the free one of the old size went, the busy one stays";
    bigger->AttachTo(surface);
    EXPECT_EQ(pair.Next({32, 16}), nullptr) << "both are busy: no third";
    wl_surface_destroy(surface);
}

// A second output to the right of the primary, smaller, with a colour of its own: the
// layout is not a rectangle, and the part below the second output is no output's.
class WaylandTwoOutputs : public Wayland {
protected:
    void SetUp() override {
        // Runs before Wayland::SetUp, so the connection opens with both outputs present.
        // HEADLESS-2 is 320x240 at (800,0), so x 800..1119, y 240..599 lies outside every output.
        ASSERT_EQ(std::system("swaymsg -q create_output && swaymsg -q output HEADLESS-2 mode 320x240 position 800 0 "
                              "bg '#AA5500' solid_color"),
                  0);
        Wayland::SetUp();
        // Waits for the second output's logical rect, which may arrive after the first output's.
        ASSERT_TRUE(display_->DispatchUntil(
            [&] {
                return display_->Outputs().All().size() == 2 && display_->Outputs().AllDone() &&
                       display_->Outputs().All()[1]->logical == TRect{800, 0, 1120, 240};
            },
            Soon()));
        ASSERT_TRUE(ScreenIs({900, 100, 901, 101}, 0xAA5500)) << "the second background shows";
    }
};

TEST_F(WaylandTwoOutputs, ScreenReadsCoverEveryOutputAndNothingElse) {
    EXPECT_EQ(display_->Outputs().PrimaryRect(), (TRect{0, 0, 800, 600})) << "the output at (0, 0)";
    struct Case {
        TPoint at;
        std::uint32_t colorRef;
    };
    // GetPixel gives 0xFFFFFFFF outside every output: at (900,300) below the second output, and at
    // points past either edge.
    for (const Case& c : {Case{{10, 10}, PixelToColorRef(kBackground)}, Case{{900, 100}, PixelToColorRef(0xAA5500)},
                          Case{{1119, 239}, PixelToColorRef(0xAA5500)}, Case{{900, 300}, 0xFFFFFFFF},
                          Case{{-1, 0}, 0xFFFFFFFF}, Case{{1120, 0}, 0xFFFFFFFF}}) {
        WaylandScreenDC dc(*display_);
        EXPECT_EQ(dc.GetPixel(c.at.x, c.at.y), c.colorRef) << c.at.x << "," << c.at.y;
    }

    // Across the corner where the outputs meet, with a piece outside the destination.
    WaylandScreenDC dc(*display_);
    PixelBuffer read(24, 24, 0x123456);
    const TRect src{790, 230, 810, 250};
    // Screen rect (790,230)-(810,250), 20x20, is read into the 24x24 buffer at (6,6), so buffer
    // (6..23, 6..23) is written and the rest keeps 0x123456. For example buffer (10,10) is screen
    // (794,234), the primary's background, and (20,20) is (804,244), below the second output,
    // which reads as 0.
    dc.Read(src, read, 6, 6);
    for (std::int32_t y = 0; y < 24; ++y)
        for (std::int32_t x = 0; x < 24; ++x) {
            const TPoint s{src.left + x - 6, src.top + y - 6};
            std::uint32_t want = 0x123456;  // outside what was read
            if (x >= 6 && y >= 6 && x < 26 && y < 26) want = s.x < 800 ? kBackground : s.y < 240 ? 0xAA5500 : 0;
            ASSERT_EQ(read.at(x, y), want) << "at " << s.x << "," << s.y;
        }
    // The probe's pixel first, then the magnifier's square from the same context.
    WaylandScreenDC probe(*display_);
    EXPECT_EQ(probe.GetPixel(805, 235), PixelToColorRef(0xAA5500));
    PixelBuffer square(8, 8, 0x123456);
    // Rows 0..3 cover y 236..239 on the second output, and rows 4..7 cover y 240..243 below it.
    probe.Read({801, 236, 809, 244}, square, 0, 0);
    EXPECT_EQ(square.at(0, 3), 0xAA5500u);
    EXPECT_EQ(square.at(0, 4), 0u) << "below the second output";
}

}  // namespace
