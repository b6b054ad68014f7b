/*
 * Checks a simulated desktop that stands in for the windowing system: z-order bands and ownership,
 * showing, hiding and focus, the composited screen and its colour depth, painting, a virtual clock
 * with timers and scheduled actions, keyboard and mouse input, the clipboard, injected faults and
 * bad handles. The fixture gives each test a fresh VirtualDesktop and one Recorder that every
 * window it makes shares. Messages the desktop sends at once land in proc.got, while posted input,
 * timers and paints wait in the queue until PeekMessage or GetMessage takes them. Some effects,
 * such as key state and clipboard replies, happen only when a message is taken.
 */
#include "platform/virtual/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace plat {
namespace {

using Button = VirtualDesktop::Button;

// Records every message the desktop sends or the test dispatches.
struct Recorder : WindowProc {
    // Every message WndProc received, oldest first; tests clear it just before the step they check
    // so that earlier sends do not mix in.
    std::vector<TMsg> got;
    // Copies only the four arguments into a TMsg, so time and pt keep their defaults, and answers
    // 0 to everything.
    LRESULT WndProc(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
        TMsg m;
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        got.push_back(m);
        return 0;
    }
    // Message kinds one window received, in arrival order; needed because every window made by the
    // fixture shares this one procedure.
    std::vector<std::uint32_t> For(HWND hwnd) const {
        std::vector<std::uint32_t> m;
        for (const TMsg& g : got)
            if (g.hwnd == hwnd) m.push_back(g.message);
        return m;
    }
    // Searches from the newest, so it yields the latest message of that kind for that window, or
    // nullptr if none came; the pointer is into got and is lost once got grows or is cleared.
    const TMsg* Last(HWND hwnd, std::uint32_t message) const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->hwnd == hwnd && it->message == message) return &*it;
        return nullptr;
    }
};

class VirtualDesktopTest : public ::testing::Test {
protected:
    VirtualDesktop d;
    Recorder proc;

    // Default frame {3, 22, 3, 3}: a 200x100 client at (100, 100) has the outer (100,100)-(306,225).
    HWND Make(FrameKind frame = FrameKind::Single, std::int32_t x = 100, std::int32_t y = 100, HWND owner = 0) {
        WindowDesc desc;
        desc.frame = frame;
        desc.left = x;
        desc.top = y;
        desc.clientWidth = 200;
        desc.clientHeight = 100;
        desc.owner = owner;
        // CreateWindow leaves the window hidden: it gets no WM_PAINT, is absent from the screen
        // and takes no focus until shown.
        return d.CreateWindow(desc, &proc);
    }
    // Show also activates, so the window shown last holds the focus and sits at the top of the
    // ordinary band.
    HWND Shown(std::int32_t x = 100, std::int32_t y = 100) {
        HWND h = Make(FrameKind::Single, x, y);
        d.ShowWindow(h, ShowCmd::Show);
        return h;
    }
    // Takes everything ready, painting what asks for it so the queue can run dry.
    std::vector<TMsg> Drain() {
        std::vector<TMsg> out;
        TMsg m;
        while (d.PeekMessage(m)) {
            // BeginPaint takes the window's dirty area, so the next PeekMessage moves on instead
            // of offering the same WM_PAINT again; the paint message is still returned to the
            // caller.
            if (m.message == WM_PAINT) d.BeginPaint(m.hwnd);
            out.push_back(m);
        }
        return out;
    }
    std::vector<TMsg> DrainInput() {
        std::vector<TMsg> out;
        for (const TMsg& m : Drain())
            if (m.message != WM_PAINT) out.push_back(m);
        return out;
    }
};

// ---- z-order -------------------------------------------------------------------------------

TEST_F(VirtualDesktopTest, SetWindowPosMovesBetweenTheBands) {
    // ZOrder lists the top first. b, made after a, sits above it; f is topmost because of its last
    // argument, so it leads even though o was added after it.
    HWND a = Make(), b = Make();
    HWND f = d.AddForeignWindow({0, 0, 50, 50}, 0x00FF00, true);
    HWND o = d.AddForeignWindow({0, 0, 50, 50}, 0x0000FF);
    ASSERT_EQ(d.ZOrder(), (std::vector<HWND>{f, o, b, a}));

    // Only the z-order may change: position, size and focus stay as they are.
    const std::uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Each row runs on the order left by the row before it, so the rows cannot be reordered
    // independently.
    struct Step {
        HWND hwnd, insertAfter;
        std::uint32_t flags;
        std::vector<HWND> order;
        bool topmost;
    } steps[] = {
        {a, HWND_TOPMOST, keep, {a, f, o, b}, true},
        {a, HWND_NOTOPMOST, keep, {f, a, o, b}, false},
        {b, HWND_TOP, keep, {f, b, a, o}, false},
        {b, HWND_BOTTOM, keep, {f, a, o, b}, false},
        {b, HWND_NOTOPMOST, keep, {f, a, o, b}, false},  // already ordinary: stays put
        {b, HWND_TOPMOST, keep | SWP_NOZORDER, {f, a, o, b}, false},
        {b, f, keep, {f, b, a, o}, true},             // below a topmost window is in the topmost band
        {b, HWND_BOTTOM, keep, {f, a, o, b}, false},  // the bottom is never topmost
    };
    // With SWP_NOZORDER the insertAfter value is ignored entirely, so even HWND_TOPMOST leaves b
    // ordinary and in place.
    for (const Step& s : steps) {
        d.SetWindowPos(s.hwnd, s.insertAfter, 0, 0, 0, 0, s.flags);
        EXPECT_EQ(d.ZOrder(), s.order) << "insertAfter " << s.insertAfter;
        EXPECT_EQ(d.IsTopmost(s.hwnd), s.topmost) << "insertAfter " << s.insertAfter;
    }
    // BringToFront raises o only to the top of the ordinary band; the topmost f stays above it.
    d.BringToFront(o);
    EXPECT_EQ(d.ZOrder(), (std::vector<HWND>{f, o, a, b}));
}

TEST_F(VirtualDesktopTest, OwnedWindowStaysAboveItsOwner) {
    HWND owner = Make();
    HWND owned = Make(FrameKind::Single, 0, 0, owner);
    HWND other = Make();
    // The owned window was placed straight above its owner, and other, made last, is on top.
    ASSERT_EQ(d.ZOrder(), (std::vector<HWND>{other, owned, owner}));

    // Raising the owner carries its owned window along, keeping it directly above.
    d.SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(d.ZOrder(), (std::vector<HWND>{owned, owner, other}));

    d.SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Making the owner topmost pulls the owned window into the topmost band too, still above its
    // owner, and both land above the other topmost window.
    d.SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(d.ZOrder(), (std::vector<HWND>{owned, owner, other}));
    EXPECT_TRUE(d.IsTopmost(owned));

    // Sending the owned window to the bottom takes it out of the topmost band, owner included,
    // and it still lands above its owner.
    d.SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(d.ZOrder(), (std::vector<HWND>{other, owned, owner}));
    EXPECT_FALSE(d.IsTopmost(owned));
    EXPECT_FALSE(d.IsTopmost(owner));
    EXPECT_EQ(d.GetFocus(), 0u) << "SetWindowPos activates no hidden window";
}

// Outer sizes include the frame: 300x200 less 3+3 across and 22+3 down gives a 294x175 client. The
// client origin on screen is (10+3, 20+22) = (13, 42), which WM_MOVE reports and to which
// ClientToScreen adds {1, 2}.
TEST_F(VirtualDesktopTest, SetWindowPosTakesOuterSizesAndReportsMoveAndSize) {
    HWND h = Make();
    d.SetWindowPos(h, HWND_TOP, 10, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(d.GetWindowRect(h), (TRect{10, 20, 310, 220}));
    EXPECT_EQ(d.GetClientRect(h), (TRect{0, 0, 294, 175}));
    EXPECT_EQ(d.ClientToScreen(h, {1, 2}), (TPoint{14, 44}));
    const TMsg* size = proc.Last(h, WM_SIZE);
    const TMsg* move = proc.Last(h, WM_MOVE);
    ASSERT_TRUE(size && move);
    EXPECT_EQ(MouseX(size->lParam), 294);
    EXPECT_EQ(MouseY(size->lParam), 175);
    EXPECT_EQ(MouseX(move->lParam), 13);
    EXPECT_EQ(MouseY(move->lParam), 42);

    proc.got.clear();
    // SWP_NOMOVE keeps the corner at (10, 20) but still takes the 100x100 outer size, and only
    // WM_SIZE is sent.
    d.SetWindowPos(h, HWND_TOP, 500, 500, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(d.GetWindowRect(h), (TRect{10, 20, 110, 120}));
    EXPECT_EQ(proc.For(h), (std::vector<std::uint32_t>{WM_SIZE}));

    proc.got.clear();
    // SWP_NOSIZE keeps the 100x100 outer size; a negative left is accepted and only WM_MOVE is
    // sent.
    d.SetWindowPos(h, HWND_TOP, -50, 5, 1, 1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(d.GetWindowRect(h), (TRect{-50, 5, 50, 105}));
    EXPECT_EQ(proc.For(h), (std::vector<std::uint32_t>{WM_MOVE}));
    EXPECT_EQ(d.GetFocus(), 0u);
}

// ---- showing, hiding and focus ---------------------------------------------------------

TEST_F(VirtualDesktopTest, ShowActivatesAndHideHandsTheFocusOn) {
    HWND a = Shown();
    HWND b = Make();
    // ShowNoActivate makes b visible but leaves the focus and activation with a.
    d.ShowWindow(b, ShowCmd::ShowNoActivate);
    EXPECT_TRUE(d.IsWindowVisible(b));
    EXPECT_EQ(d.GetFocus(), a);

    proc.got.clear();
    d.ShowWindow(b, ShowCmd::Show);
    EXPECT_EQ(d.GetFocus(), b);
    EXPECT_EQ(d.ZOrder().front(), b);
    // The window losing activation gets WM_ACTIVATE with wParam 0 then WM_KILLFOCUS; the gaining
    // one gets WM_ACTIVATE with wParam 1 then WM_SETFOCUS.
    EXPECT_EQ(proc.For(a), (std::vector<std::uint32_t>{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(proc.For(b), (std::vector<std::uint32_t>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(proc.Last(b, WM_ACTIVATE)->wParam, 1u);
    EXPECT_EQ(proc.Last(a, WM_ACTIVATE)->wParam, 0u);

    proc.got.clear();
    // Hiding the active window sends it WM_SHOWWINDOW, deactivates it and passes activation to a,
    // the remaining visible window.
    d.ShowWindow(b, ShowCmd::Hide);
    EXPECT_FALSE(d.IsWindowVisible(b));
    EXPECT_EQ(d.GetFocus(), a);
    EXPECT_EQ(proc.For(b), (std::vector<std::uint32_t>{WM_SHOWWINDOW, WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(proc.For(a), (std::vector<std::uint32_t>{WM_ACTIVATE, WM_SETFOCUS}));

    // With no visible window of ours left, nothing holds the focus and GetFocus gives 0.
    d.ShowWindow(a, ShowCmd::Hide);
    EXPECT_EQ(d.GetFocus(), 0u);
}

TEST_F(VirtualDesktopTest, ShowMaximizedCoversTheDisplayBelowTopmostWindows) {
    // The work area leaves the bottom 40 rows of the 1024x768 display out, as a task bar would.
    d.SetWorkArea({0, 0, 1024, 728});
    HWND f = d.AddForeignWindow({0, 0, 10, 10}, 0xFF0000, true);
    HWND main = Shown();
    d.SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // A frameless window maximizes over the whole display, a framed one only over the work area,
    // as the cases below expect.
    HWND cover = Make(FrameKind::None);
    HWND framed = Make(FrameKind::Sizeable);

    struct Case {
        HWND hwnd;
        TRect outer;
    } cases[] = {
        {cover, {0, 0, 1024, 768}},   // over the task bar too
        {framed, {0, 0, 1024, 728}},  // the work area
    };
    for (const Case& c : cases) {
        d.ShowWindow(c.hwnd, ShowCmd::ShowMaximized);
        EXPECT_EQ(d.GetWindowRect(c.hwnd), c.outer);
        EXPECT_TRUE(d.IsMaximized(c.hwnd));
        EXPECT_FALSE(d.IsTopmost(c.hwnd));
        EXPECT_EQ(d.GetFocus(), c.hwnd);
        // Maximizing activates the window and raises it to the top of the ordinary band, which
        // here is index 2 behind the two topmost windows.
        EXPECT_EQ(d.ZOrder()[2], c.hwnd) << "just below the two topmost windows";
        ASSERT_TRUE(proc.Last(c.hwnd, WM_SIZE));
        EXPECT_EQ(proc.Last(c.hwnd, WM_SIZE)->wParam, 2u);
    }
    // main was made topmost after f was added, so main leads the topmost band.
    EXPECT_EQ(d.ZOrder()[0], main);
    EXPECT_EQ(d.ZOrder()[1], f);
}

TEST_F(VirtualDesktopTest, DestroyTakesOwnedWindowsTimersAndFocusWithIt) {
    HWND a = Shown();
    HWND owner = Shown();
    HWND owned = Make(FrameKind::Single, 0, 0, owner);
    // Drain takes the paints that showing queued, so the queue holds only the posted WM_USER and
    // the timer is the only pending event.
    Drain();
    d.SetTimer(owner, 1, 100);
    d.PostMessage(owner, WM_USER, 0, 0);
    proc.got.clear();

    d.DestroyWindow(owner);
    std::vector<std::uint32_t> destroyed;
    // Each WM_DESTROY is recorded as 1 when it was for owned and 0 otherwise, so {1, 0} means
    // owned was destroyed before its owner.
    for (const TMsg& m : proc.got)
        if (m.message == WM_DESTROY) destroyed.push_back(static_cast<std::uint32_t>(m.hwnd == owned));
    EXPECT_EQ(destroyed, (std::vector<std::uint32_t>{1, 0})) << "the owned window goes first";
    EXPECT_EQ(d.OwnWindows(), (std::vector<HWND>{a}));
    EXPECT_EQ(d.GetFocus(), a);
    // The owner's posted WM_USER and its timer went with it: nothing is queued and the clock has
    // no event to advance to.
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(d.AdvanceToNextEvent(1000));
}

// ---- compositing -----------------------------------------------------------------------

TEST_F(VirtualDesktopTest, ScreenShowsVisibleWindowsWithFrameAndPresentedPixels) {
    d.FillWallpaper({0, 0, 1024, 768}, 0x112233);
    HWND h = Make();
    EXPECT_EQ(d.ScreenPixel(150, 150), 0x112233u) << "a hidden window is absent";

    d.ShowWindow(h, ShowCmd::Show);
    // The client starts at the outer corner (100, 100) plus the left border 3 and caption 22,
    // giving (103, 122)-(303, 222).
    EXPECT_EQ(d.ClientRectOnScreen(h), (TRect{103, 122, 303, 222}));
    // (100, 150) lies in the left border and (150, 110) in the caption. (305, 224) is the last
    // outer pixel and (306, 150) is just past the outer right edge, which is exclusive.
    std::uint32_t border = d.ScreenPixel(100, 150), caption = d.ScreenPixel(150, 110);
    EXPECT_NE(border, 0x112233u);
    EXPECT_NE(caption, border);
    EXPECT_EQ(d.ScreenPixel(305, 224), border);
    EXPECT_EQ(d.ScreenPixel(306, 150), 0x112233u);
    EXPECT_EQ(d.ScreenPixel(103, 122), 0u) << "black before the first present";

    // Client (10, 10) is screen (113, 132); client pixels never presented stay black, as (112,
    // 132) shows.
    d.Present(h, PixelBuffer(10, 10, 0xAA0000), {10, 10});
    EXPECT_EQ(d.ScreenPixel(113, 132), 0xAA0000u);
    EXPECT_EQ(d.ScreenPixel(112, 132), 0u);
    EXPECT_EQ(d.PresentCount(h), 1);
    EXPECT_EQ(d.PresentedPixels(h), 100);
    // Clipped to the client, only the 10x10 square from (190, 90) to (200, 100) is kept, which
    // adds 100 pixels and takes the count from 100 to 200.
    d.Present(h, PixelBuffer(210, 310, 0xAA0000), {190, 90});  // clipped to the client area
    EXPECT_EQ(d.PresentedPixels(h), 200);

    // A topmost foreign window over the presented square hides it, and WindowAt reports the
    // foreign window as the one under that point.
    HWND f = d.AddForeignWindow({110, 125, 120, 140}, 0x00FF00, true);
    EXPECT_EQ(d.ScreenPixel(113, 132), 0x00FF00u);
    EXPECT_EQ(d.WindowAt(113, 132), f);
    d.BringToFront(h);
    EXPECT_EQ(d.ScreenPixel(113, 132), 0x00FF00u) << "a topmost window stays above";

    // The client moves to (403, 322), so the pixel presented at client (10, 10) now shows at (413,
    // 332) without a new present.
    d.SetWindowPos(h, HWND_TOP, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(d.ScreenPixel(150, 150), 0x112233u);
    EXPECT_EQ(d.ScreenPixel(413, 332), 0xAA0000u) << "the presented pixels move with the window";

    d.ShowWindow(h, ShowCmd::Hide);
    EXPECT_EQ(d.ScreenPixel(413, 332), 0x112233u);
    // Screenshot gives the same composited picture that ScreenPixel reads.
    EXPECT_EQ(d.Screenshot().at(413, 332), 0x112233u);
}

TEST_F(VirtualDesktopTest, BorderlessWindowIsAllClient) {
    HWND h = Make(FrameKind::None, 10, 20);
    // With no frame the outer rectangle is the 200x100 client itself at (10, 20).
    EXPECT_EQ(d.GetWindowRect(h), (TRect{10, 20, 210, 120}));
    EXPECT_EQ(d.ClientRectOnScreen(h), d.GetWindowRect(h));
}

TEST_F(VirtualDesktopTest, ScreenDCReadsPixelsAndPadsOutsideTheDisplay) {
    d.FillWallpaper({0, 0, 1024, 768}, 0x102030);
    d.FillWallpaper({0, 0, 1, 1}, 0x405060);
    auto dc = d.GetDC();
    ASSERT_TRUE(dc);
    // GetPixel answers in the form PixelToColorRef gives, not as the raw pixel that ScreenPixel
    // returns.
    EXPECT_EQ(dc->GetPixel(0, 0), PixelToColorRef(0x405060));
    // Off the display GetPixel answers 0xFFFFFFFF, while ScreenPixel answers 0 for the same kind
    // of point.
    EXPECT_EQ(dc->GetPixel(-1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dc->GetPixel(1024, 0), 0xFFFFFFFFu);
    EXPECT_EQ(d.ScreenPixel(-1, 0), 0u);

    PixelBuffer dst(4, 4, 0xFFFFFF);
    // The source rectangle starts at (-2, -2), so dst (x, y) holds screen (x-2, y-2). dst (2, 2)
    // is screen (0, 0) and (3, 3) is screen (1, 1), while (0, 0) and (3, 1) fall outside the
    // display and are padded with 0.
    dc->Read({-2, -2, 2, 2}, dst, 0, 0);
    EXPECT_EQ(dst.at(0, 0), 0u);
    EXPECT_EQ(dst.at(3, 1), 0u);
    EXPECT_EQ(dst.at(2, 2), 0x405060u);
    EXPECT_EQ(dst.at(3, 3), 0x102030u);

    PixelBuffer clipped(4, 4, 0xFFFFFF);
    // Source row r lands on dst row r-1, so dst (3, 0) holds screen (0, 1), which is wallpaper.
    // Cells the read does not reach keep their 0xFFFFFF fill.
    dc->Read({0, 0, 4, 4}, clipped, 3, -1);  // only column 3, rows 0..2 are inside dst
    EXPECT_EQ(clipped.at(2, 0), 0xFFFFFFu);
    EXPECT_EQ(clipped.at(3, 0), 0x102030u);
    EXPECT_EQ(clipped.at(3, 3), 0xFFFFFFu);

    // The read sees our own windows, and the change after a present.
    HWND h = Make(FrameKind::None, 0, 0);
    d.ShowWindow(h, ShowCmd::Show);
    d.Present(h, PixelBuffer(200, 100, 0x0000FF), {0, 0});
    dc->Read({0, 0, 4, 4}, dst, 0, 0);
    EXPECT_EQ(dst.at(0, 0), 0x0000FFu);
    EXPECT_EQ(dc->GetPixel(0, 0), PixelToColorRef(0x0000FF));

    // With pixels unreadable, GetPixel answers 0xFFFFFFFF even on the display.
    d.SetPixelsReadable(false);
    EXPECT_EQ(dc->GetPixel(0, 0), 0xFFFFFFFFu);
}

// Each case builds its own desktop at that depth. The 16-bit results fit five bits per channel
// with the top bits repeated below: 0x80 keeps 10000 and widens to 0x84, and 0x07 drops to 0.
// Depths of eight bits or fewer snap to the nearest palette colour, and one bit gives black or
// white.
TEST(VirtualDesktopDepth, ScreenRoundsToWhatTheDisplayCanShow) {
    struct Case {
        int bits;
        std::uint32_t in, out;
    } cases[] = {
        {32, 0x123456, 0x123456}, {24, 0x123456, 0x123456}, {16, 0x123456, 0x103152}, {16, 0x808080, 0x848484},
        {16, 0x070707, 0x000000}, {16, 0xFFFFFF, 0xFFFFFF}, {8, 0xFF0000, 0xFF0000},  {8, 0xFE0303, 0xFF0000},
        {8, 0x333366, 0x333366},  {4, 0x7F0000, 0x800000},  {4, 0xC0C0C0, 0xC0C0C0},  {1, 0x202020, 0x000000},
        {1, 0xE0E0E0, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        VirtualDesktop::Config config;
        config.bitsPerPixel = c.bits;
        VirtualDesktop d(config);
        d.FillWallpaper({0, 0, 10, 10}, c.in);
        EXPECT_EQ(d.ScreenPixel(5, 5), c.out) << c.bits << " bpp, " << std::hex << c.in;
        EXPECT_EQ(d.ScreenBitsPerPixel(), c.bits);

        // Our own window's pixels come out rounded the same way.
        WindowDesc desc;
        desc.frame = FrameKind::None;
        // This check needs no window procedure, so none is passed.
        HWND h = d.CreateWindow(desc, nullptr);
        d.ShowWindow(h, ShowCmd::ShowNoActivate);
        d.Present(h, PixelBuffer(100, 100, c.in), {0, 0});
        PixelBuffer read(1, 1);
        // The read goes through the screen DC, so the window's presented pixels are rounded to the
        // screen depth in the same way as the wallpaper.
        d.GetDC()->Read({5, 5, 6, 6}, read, 0, 0);
        EXPECT_EQ(read.at(0, 0), c.out) << c.bits << " bpp, " << std::hex << c.in;
    }
}

TEST(VirtualDesktopDepth, PaletteOnlyAtEightBitsOrFewer) {
    struct Case {
        int bits;
        std::size_t colours;
    } cases[] = {{32, 0}, {16, 0}, {8, 256}, {4, 16}, {1, 2}};
    for (const Case& c : cases) {
        VirtualDesktop::Config config;
        config.bitsPerPixel = c.bits;
        VirtualDesktop d(config);
        // At eight bits or fewer the palette has 2 to the power of the depth entries; above that
        // it is empty.
        EXPECT_EQ(d.ScreenPalette().size(), c.colours) << c.bits;
    }
}

// ---- painting --------------------------------------------------------------------------

TEST_F(VirtualDesktopTest, PaintWaitsForAnEmptyQueueAndMergesDirtyAreas) {
    HWND h = Shown();
    d.PostMessage(h, WM_USER, 0, 0);
    TMsg m;
    // Showing queued a paint for the whole client, yet the posted WM_USER comes out first because
    // WM_PAINT is offered only once nothing else is waiting.
    ASSERT_TRUE(d.PeekMessage(m));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(d.PeekMessage(m));
    EXPECT_EQ(m.message, WM_PAINT);
    EXPECT_EQ(d.BeginPaint(h), (TRect{0, 0, 200, 100})) << "showing dirties the whole client";
    EXPECT_FALSE(d.PeekMessage(m));

    TRect r1{10, 10, 20, 20}, r2{30, 5, 40, 15}, outside{190, 90, 250, 150};
    // The two dirty areas merge into their bounding box: x from 10 to 40 and y from 5 to 20.
    d.InvalidateRect(h, &r1);
    d.InvalidateRect(h, &r2);
    ASSERT_TRUE(d.PeekMessage(m));
    EXPECT_EQ(m.message, WM_PAINT);
    EXPECT_EQ(d.BeginPaint(h), (TRect{10, 5, 40, 20}));
    // A dirty area reaching past the client is clipped to (190, 90)-(200, 100). BeginPaint returns
    // it without a PeekMessage first, and once taken it leaves an empty rectangle.
    d.InvalidateRect(h, &outside);
    EXPECT_EQ(d.BeginPaint(h), (TRect{190, 90, 200, 100}));
    EXPECT_EQ(d.BeginPaint(h), TRect{});
}

TEST_F(VirtualDesktopTest, HiddenWindowKeepsItsDirtyAreaUntilShown) {
    HWND h = Make();
    TRect r{0, 0, 5, 5};
    // A hidden window keeps its dirty area but gets no WM_PAINT; showing it then dirties the whole
    // client, which takes in the 5x5 area.
    d.InvalidateRect(h, &r);
    TMsg m;
    EXPECT_FALSE(d.PeekMessage(m));
    d.ShowWindow(h, ShowCmd::Show);
    ASSERT_TRUE(d.PeekMessage(m));
    EXPECT_EQ(m.message, WM_PAINT);
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(d.BeginPaint(h), (TRect{0, 0, 200, 100}));
}

// ---- the clock -------------------------------------------------------------------------

TEST_F(VirtualDesktopTest, TimerFiresOnTheVirtualClockAndCoalesces) {
    HWND h = Make();
    // The timer runs on the virtual clock. Each AdvanceToNextEvent call moves Now to the next due
    // event and returns true, or moves it to the limit and returns false when nothing is due by
    // then.
    d.SetTimer(h, 7, 100);
    EXPECT_TRUE(d.AdvanceToNextEvent(1000));
    EXPECT_EQ(d.Now(), 100u);
    EXPECT_TRUE(d.AdvanceToNextEvent(1000));
    EXPECT_EQ(d.Now(), 200u);
    std::vector<TMsg> got = Drain();
    ASSERT_EQ(got.size(), 1u) << "one WM_TIMER at most waits per timer";
    EXPECT_EQ(got[0].message, WM_TIMER);
    EXPECT_EQ(got[0].wParam, 7u);
    EXPECT_EQ(got[0].time, 200u) << "a timer message is made when it is taken";

    TMsg m;
    // GetMessage moves the clock itself when nothing is ready, so the next tick comes at 300.
    ASSERT_TRUE(d.GetMessage(m));
    EXPECT_EQ(m.time, 300u);

    EXPECT_TRUE(d.AdvanceToNextEvent(1000));
    d.KillTimer(h, 7);
    EXPECT_TRUE(Drain().empty()) << "killing the timer takes its waiting WM_TIMER away";
    // The limit is an absolute time: from 400 the clock lands on 5000, not 5400, and false says no
    // event came.
    EXPECT_FALSE(d.AdvanceToNextEvent(5000));
    EXPECT_EQ(d.Now(), 5000u);
}

TEST_F(VirtualDesktopTest, ScheduledActionsRunWhenTheClockReachesThem) {
    HWND h = Make();
    std::vector<std::uint64_t> ran;
    // The actions are registered out of time order but run in time order. GetMessage advances the
    // clock through the action at 50, which posts nothing, to the one at 250, whose posted message
    // carries that time.
    d.At(250, [&] {
        ran.push_back(d.Now());
        d.PostMessage(h, WM_USER, 1, 0);
    });
    d.At(50, [&] { ran.push_back(d.Now()); });
    TMsg m;
    ASSERT_TRUE(d.GetMessage(m));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(m.time, 250u);
    EXPECT_EQ(ran, (std::vector<std::uint64_t>{50, 250}));
}

TEST_F(VirtualDesktopTest, GetMessageThrowsWhenNothingCanArrive) {
    TMsg m;
    // No window, timer or action exists, so nothing could ever arrive; GetMessage throws
    // std::logic_error instead of waiting.
    EXPECT_THROW(d.GetMessage(m), std::logic_error);
}

TEST_F(VirtualDesktopTest, GetMessageGivesUpTenVirtualMinutesAfterTheLastInput) {
    HWND h = Make();
    // With no input since time 0, a 100 ms timer yields 6000 ticks up to 600000, and the next
    // GetMessage throws, so last keeps the final tick's time.
    d.SetTimer(h, 1, 100);
    std::uint32_t last = 0;
    EXPECT_THROW(
        {
            TMsg m;
            for (int i = 0; i < 7000; ++i) {
                d.GetMessage(m);
                last = m.time;
            }
        },
        std::logic_error);
    EXPECT_EQ(last, 600000u);
}

TEST_F(VirtualDesktopTest, QuitEndsGetMessageForGood) {
    HWND h = Make();
    d.SetTimer(h, 1, 100);
    d.At(700000, [&] { d.PostQuitMessage(3); });  // a late action keeps the loop alive until then
    TMsg m;
    int timers = 0;
    while (d.GetMessage(m)) ++timers;
    EXPECT_EQ(timers, 6999) << "the tick queued along with the quit is never taken";
    EXPECT_EQ(m.message, WM_QUIT);
    // Once the quit is taken, later calls keep returning false.
    EXPECT_FALSE(d.GetMessage(m));
    EXPECT_TRUE(d.QuitPosted());
    EXPECT_EQ(d.QuitCode(), 3);
}

// ---- keyboard --------------------------------------------------------------------------

TEST_F(VirtualDesktopTest, KeysGoToTheFocusedWindowAndTranslateOnlyOnRequest) {
    // b is shown last, so it holds the focus and receives the keys.
    Shown();
    HWND b = Shown(400, 100);
    Drain();
    // The text given to KeyDown turns into characters only when TranslateMessage is called on the
    // key message; a first press carries lParam 0.
    d.KeyDown('A', {}, "a");
    std::vector<TMsg> got = Drain();
    ASSERT_EQ(got.size(), 1u) << "no character without TranslateMessage";
    EXPECT_EQ(got[0].hwnd, b);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(got[0].lParam, 0);

    d.KeyDown('A', {}, "\xC3\xA9\xE4\xB8\xAD");  // still held: a repeat, text "é中"
    d.KeyUp('A');
    TMsg m;
    ASSERT_TRUE(d.PeekMessage(m));
    // A KeyDown for a key that is still held is marked with KF_REPEAT in lParam.
    EXPECT_EQ(m.lParam, KF_REPEAT);
    // Translation queues one WM_CHAR per code point of the UTF-8 text, U+00E9 then U+4E2D, ahead
    // of the WM_KEYUP that was already waiting.
    d.TranslateMessage(m);
    d.TranslateMessage(m);  // a second translation adds nothing
    got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_CHAR);
    EXPECT_EQ(got[0].wParam, 0xE9u);
    EXPECT_EQ(got[1].wParam, 0x4E2Du);
    EXPECT_EQ(got[2].message, WM_KEYUP) << "characters come before waiting input";

    // Press queues a down and an up; with alt held the pair becomes WM_SYSKEYDOWN and WM_SYSKEYUP
    // with KF_ALTDOWN, and translation gives WM_SYSCHAR.
    d.Press(VK_F4, {.alt = true}, "x");
    ASSERT_TRUE(d.PeekMessage(m));
    EXPECT_EQ(m.message, WM_SYSKEYDOWN);
    EXPECT_EQ(m.lParam, KF_ALTDOWN);
    d.TranslateMessage(m);
    got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_SYSCHAR);
    EXPECT_EQ(got[1].message, WM_SYSKEYUP);

    // TypeText queues WM_CHAR directly, one per code point and with no key messages, to the
    // focused window.
    d.TypeText("h\xC3\xA9");
    got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_CHAR);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('h'));
    EXPECT_EQ(got[1].wParam, 0xE9u);
    EXPECT_EQ(got[1].hwnd, b);
}

TEST_F(VirtualDesktopTest, KeyStateFollowsTheMessagesTaken) {
    Shown();
    Drain();
    d.KeyDown(VK_SHIFT);
    d.Press('B', {.ctrl = true});
    // Key state changes when a key message is taken from the queue, not when it is queued.
    EXPECT_FALSE(d.IsKeyDown(VK_SHIFT)) << "nothing taken yet";
    TMsg m;
    ASSERT_TRUE(d.PeekMessage(m));
    EXPECT_TRUE(d.IsKeyDown(VK_SHIFT));
    EXPECT_FALSE(d.IsKeyDown('B'));
    ASSERT_TRUE(d.PeekMessage(m));
    EXPECT_TRUE(d.IsKeyDown('B'));
    // The ctrl modifier given to Press counts as VK_CONTROL down along with B; draining the up
    // messages releases both.
    EXPECT_TRUE(d.IsKeyDown(VK_CONTROL));
    d.KeyUp(VK_SHIFT);
    Drain();
    EXPECT_FALSE(d.IsKeyDown(VK_SHIFT));
    EXPECT_FALSE(d.IsKeyDown('B'));
    EXPECT_FALSE(d.IsKeyDown(VK_CONTROL));
}

TEST_F(VirtualDesktopTest, DisabledWindowGetsNoInput) {
    HWND a = Shown();
    HWND b = Shown(400, 100);
    Drain();
    proc.got.clear();
    // EnableWindow sends WM_ENABLE straight to the window procedure rather than queuing it.
    d.EnableWindow(b, false);
    EXPECT_FALSE(d.IsWindowEnabled(b));
    EXPECT_EQ(proc.For(b), (std::vector<std::uint32_t>{WM_ENABLE}));

    // b keeps the focus and lies under (450, 150), yet no key, text, wheel or click message
    // reaches it while disabled.
    d.KeyDown('A');
    d.TypeText("x");
    d.Wheel(450, 150, 1);
    d.Click(450, 150);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(d.GetFocus(), b) << "a click on a disabled window activates nothing";

    // A click on the enabled a still activates it.
    d.Click(150, 150);
    EXPECT_EQ(d.GetFocus(), a);
}

// ---- mouse -----------------------------------------------------------------------------

TEST_F(VirtualDesktopTest, PointerMovesGoToTheWindowUnderItOrTheCapture) {
    HWND h = Shown();
    Drain();
    // (113, 132) is client (10, 10) of the default window at (103, 122); lParam carries client
    // coordinates and pt the screen point.
    d.MovePointer(113, 132);
    std::vector<TMsg> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(got[0].hwnd, h);
    EXPECT_EQ(MouseX(got[0].lParam), 10);
    EXPECT_EQ(MouseY(got[0].lParam), 10);
    EXPECT_EQ(got[0].pt, (TPoint{113, 132}));

    // Moving off the window over bare wallpaper gives the window that was left one WM_MOUSELEAVE.
    d.MovePointer(600, 600);
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOUSELEAVE);
    EXPECT_EQ(got[0].hwnd, h);

    // Under capture, messages go to h even from points left of the primary display. Client
    // coordinates stay relative to the client origin (103, 122): -7 gives -110 and 51 gives -71.
    d.SetCapture(h);
    d.MouseDown(-5, 50);  // on a display left of the primary one
    d.MovePointer(-7, 51);
    got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[2].message, WM_MOUSEMOVE);
    EXPECT_EQ(got[2].hwnd, h);
    // The move carries MK_LBUTTON because the button is still down.
    EXPECT_EQ(got[2].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(MouseX(got[2].lParam), -110);
    EXPECT_EQ(MouseY(got[2].lParam), -71);
    TPoint p;
    EXPECT_TRUE(d.GetCursorPos(p));
    EXPECT_EQ(p, (TPoint{-7, 51}));

    d.MouseUp(-7, 51);
    d.ReleaseCapture();
    // After the release there is no capture and (-8, 51) lies over no window of ours, so the move
    // produces nothing and only the button-up arrives.
    d.MovePointer(-8, 51);
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_LBUTTONUP);
}

TEST_F(VirtualDesktopTest, ClicksActivateAndForeignWindowsSwallowInput) {
    HWND a = Shown();
    HWND b = Shown(150, 150);  // overlaps a
    HWND f = d.AddForeignWindow({600, 600, 700, 700}, 0x00FF00);
    Drain();
    proc.got.clear();

    // b's outer rectangle starts at (150, 150), so (110, 130) is in a's client and outside b.
    d.Click(110, 130);  // a's client, outside b
    EXPECT_EQ(d.GetFocus(), a);
    EXPECT_EQ(d.ZOrder().front(), a);
    EXPECT_EQ(proc.For(a), (std::vector<std::uint32_t>{WM_ACTIVATE, WM_SETFOCUS}));
    std::vector<TMsg> got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[1].hwnd, a);

    proc.got.clear();
    // Clicking the foreign window raises it to the front and leaves no window of ours focused; the
    // click is delivered to none of ours.
    d.Click(650, 650);
    got = Drain();
    ASSERT_EQ(got.size(), 1u) << "nothing but the leave from a";
    EXPECT_EQ(got[0].message, WM_MOUSELEAVE);
    EXPECT_EQ(got[0].hwnd, a);
    EXPECT_EQ(d.GetFocus(), 0u);
    EXPECT_EQ(d.ZOrder().front(), f);
    EXPECT_EQ(proc.For(a), (std::vector<std::uint32_t>{WM_ACTIVATE, WM_KILLFOCUS}));

    d.Activate(b);
    EXPECT_EQ(d.GetFocus(), b);
    // The wheel goes to the focused b even though (10, 20) is outside it. -2 notches of 120 give
    // -240 in the high word of wParam, and lParam keeps the screen point.
    d.Wheel(10, 20, -2);
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(got[0].hwnd, b);
    EXPECT_EQ(static_cast<std::int16_t>(got[0].wParam >> 16), -240);
    EXPECT_EQ(MouseX(got[0].lParam), 10);
    EXPECT_EQ(MouseY(got[0].lParam), 20);
}

// ---- clipboard -------------------------------------------------------------------------

TEST_F(VirtualDesktopTest, ClipboardOpensOnceAndNotWhileHeld) {
    // While another owner holds the clipboard it cannot be opened; once opened, a second open
    // fails until CloseClipboard.
    d.HoldClipboard(true);
    EXPECT_FALSE(d.OpenClipboard(0));
    d.HoldClipboard(false);
    ASSERT_TRUE(d.OpenClipboard(0));
    EXPECT_FALSE(d.OpenClipboard(0));
    d.EmptyClipboard();
    d.SetClipboardText("#FF0000");
    d.CloseClipboard();
    std::optional<std::string> text;
    // The callback runs only when a message is next taken, which the PeekMessage below does.
    d.RequestClipboardText([&](const std::string& t) { text = t; });
    EXPECT_FALSE(text) << "a paste is answered from the message loop";
    TMsg msg;
    d.PeekMessage(msg);
    EXPECT_EQ(text, "#FF0000");

    d.SetClipboardText("outside");  // not open: nothing changes
    d.EmptyClipboard();
    EXPECT_EQ(d.ClipboardText(), "#FF0000");

    // Another program's text replaces ours without any open or close on our side.
    d.SetClipboardTextFromOtherProgram("theirs");
    EXPECT_EQ(d.ClipboardText(), "theirs");
}

TEST_F(VirtualDesktopTest, ClipboardBitmapIsACopyAtItsDepthOrFailsAsTold) {
    PixelBuffer picture(2, 1, 0x123456);
    ASSERT_TRUE(d.OpenClipboard(0));
    d.EmptyClipboard();
    // The bitmap is stored as a copy rounded to the given depth: the later change to picture does
    // not reach it, and 16 bits turn 0x123456 into 0x103152 as on the screen.
    EXPECT_TRUE(d.SetClipboardBitmap(std::make_shared<const PixelBuffer>(picture), 16));
    d.CloseClipboard();
    picture.at(0, 0) = 0;
    ASSERT_TRUE(d.ClipboardHasBitmap());
    EXPECT_FALSE(d.ClipboardHasText());
    EXPECT_EQ(d.ClipboardBitmapDepth(), 16);
    EXPECT_EQ(d.ClipboardBitmap().at(0, 0), 0x103152u);

    EXPECT_FALSE(d.SetClipboardBitmap(std::make_shared<const PixelBuffer>(picture), 32)) << "not open";
    // With bitmap failure injected, the set fails even while the clipboard is open, and after
    // EmptyClipboard nothing is left on it.
    d.FailClipboardBitmap(true);
    ASSERT_TRUE(d.OpenClipboard(0));
    d.EmptyClipboard();
    EXPECT_FALSE(d.SetClipboardBitmap(std::make_shared<const PixelBuffer>(picture), 32));
    d.CloseClipboard();
    EXPECT_TRUE(d.ClipboardEmpty());
}

// ---- faults and bad handles --------------------------------------------------------------

TEST_F(VirtualDesktopTest, FaultsAnswerAsTheSystemWould) {
    std::string error = "stale";
    // A successful check clears whatever error held before.
    EXPECT_TRUE(d.CanCreateBitmap(1024, 768, error));
    EXPECT_EQ(error, "");
    // Bitmaps larger than 64x64 pixels fail with the given message, while FailBitmaps fails every
    // size with an empty message.
    d.FailBitmapsAbove(64 * 64, "Not enough storage");
    EXPECT_TRUE(d.CanCreateBitmap(64, 64, error));
    EXPECT_FALSE(d.CanCreateBitmap(1024, 768, error));
    EXPECT_EQ(error, "Not enough storage");
    d.FailBitmaps(true);
    EXPECT_FALSE(d.CanCreateBitmap(1, 1, error));
    EXPECT_EQ(error, "");
    d.FailBitmaps(false);
    EXPECT_TRUE(d.CanCreateBitmap(1024, 768, error));

    d.FailScreenDC(true);
    // While the screen DC is made to fail, GetDC gives nullptr.
    EXPECT_EQ(d.GetDC(), nullptr);
    d.FailScreenDC(false);
    EXPECT_NE(d.GetDC(), nullptr);

    d.MovePointer(5, 6);
    d.SetPointerReadable(false);
    TPoint p{1, 1};
    // With the pointer unreadable, GetCursorPos returns false and sets p to (0, 0).
    EXPECT_FALSE(d.GetCursorPos(p));
    EXPECT_EQ(p, (TPoint{0, 0}));
}

TEST_F(VirtualDesktopTest, BadHandlesAreIgnored) {
    // A foreign window's handle is refused like an unknown number: every call on it does nothing,
    // BeginPaint gives an empty rectangle and DispatchMessage returns 0.
    HWND f = d.AddForeignWindow({0, 0, 10, 10}, 0xFF0000);
    for (HWND bad : {HWND{0x7777}, f}) {
        d.ShowWindow(bad, ShowCmd::Hide);
        d.SetWindowPos(bad, HWND_TOPMOST, 1, 1, 1, 1, 0);
        d.InvalidateRect(bad, nullptr);
        d.Present(bad, PixelBuffer(1, 1), {0, 0});
        d.SetTimer(bad, 1, 10);
        d.PostMessage(bad, WM_USER, 0, 0);
        d.SetCapture(bad);
        d.DestroyWindow(bad);
        EXPECT_EQ(d.BeginPaint(bad), TRect{});
        TMsg m;
        m.hwnd = bad;
        m.message = WM_USER;
        EXPECT_EQ(d.DispatchMessage(m), 0);
    }
    EXPECT_EQ(d.GetWindowRect(0x7777), TRect{});
    EXPECT_FALSE(d.IsWindowVisible(0x7777));
    // The foreign window keeps its rectangle and stays ordinary despite the HWND_TOPMOST call.
    EXPECT_EQ(d.GetWindowRect(f), (TRect{0, 0, 10, 10}));
    EXPECT_FALSE(d.IsTopmost(f));
    // The refused PostMessage and SetTimer left no message and no event behind.
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(d.AdvanceToNextEvent(100));
}

TEST_F(VirtualDesktopTest, DispatchCallsTheWindowProcedure) {
    HWND h = Make();
    proc.got.clear();
    d.PostMessage(h, WM_USER, 5, 6);
    TMsg m;
    ASSERT_TRUE(d.PeekMessage(m));
    // DispatchMessage hands the taken message's window, kind and arguments to that window's
    // procedure.
    d.DispatchMessage(m);
    ASSERT_EQ(proc.got.size(), 1u);
    EXPECT_EQ(proc.got[0].message, WM_USER);
    EXPECT_EQ(proc.got[0].wParam, 5u);
    EXPECT_EQ(proc.got[0].lParam, 6);
}

TEST_F(VirtualDesktopTest, FontsDrawWithTheDesktopsEngine) {
    // Text is measured with the desktop's own font engine, and its text height is 13.
    EXPECT_GT(d.Fonts().TextWidth(FontSpec{}, "Tintorel"), 0);
    EXPECT_EQ(d.TextHeight(), 13);
}

}  // namespace
}  // namespace plat
