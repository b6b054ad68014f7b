// The platform contract: the same scenarios on every backend, through the platform interface
// and a BackendUnderTest that acts from outside.
#include "PlatformContract.h"

#include <optional>

namespace contract {

// Only the three messages are filtered out of what the recorder saw, and they must come in this
// order. The first two carry wParam 1, meaning shown and activated.
TEST_P(PlatformContract, ShowingSendsShowWindowThenActivationThenFocusAndPaintsTheClient) {
    const HWND h = Make({100, 100});
    P().ShowWindow(h, ShowCmd::Show);
    ASSERT_TRUE(PumpUntil([&] { return P().GetFocus() == h && rec_->Count(h, WM_SETFOCUS) > 0; }));
    const std::vector<Seen> seen = rec_->To(h, {WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS});
    ASSERT_EQ(Messages(seen), (std::vector<std::uint32_t>{WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(seen[0].wParam, 1u) << "shown";
    EXPECT_EQ(seen[1].wParam, 1u) << "activated";
    EXPECT_TRUE(P().IsWindowVisible(h));

    const TRect client = P().GetClientRect(h);
    // A backend may paint the client in several pieces. The union of every rectangle BeginPaint
    // gave must grow to the whole client area.
    ASSERT_TRUE(PumpUntil([&] {
        TRect all;
        for (const Seen& s : rec_->To(h, {WM_PAINT})) all = all.Union(s.painted);
        return all == client;
    })) << "the whole client area is painted";
}

TEST_P(PlatformContract, ActivatingAnotherWindowDeactivatesTheFirstBeforeItTakesTheFocus) {
    const HWND a = Shown({100, 100});
    const HWND b = Shown({500, 100});
    // Clears the record so that only messages caused by the SetFocus below are checked.
    rec_->seen.clear();
    P().SetFocus(a);
    // Without givesFocus the request is ignored. b keeps the focus and neither window gets a
    // message about it.
    if (!P().Caps().givesFocus) {
        // The desktop decides: the keyboard stays where it is, and neither window hears otherwise.
        PumpFor(100);
        EXPECT_EQ(P().GetFocus(), b);
        EXPECT_TRUE(rec_->To(a, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}).empty());
        EXPECT_TRUE(rec_->To(b, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}).empty());
        return;
    }
    ASSERT_TRUE(PumpUntil([&] { return P().GetFocus() == a && rec_->Count(a, WM_SETFOCUS) > 0; }));
    const std::vector<Seen> toA = rec_->To(a, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    const std::vector<Seen> toB = rec_->To(b, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    // a is activated before it takes the focus. b is deactivated (wParam 0) and then loses the
    // focus.
    ASSERT_EQ(Messages(toA), (std::vector<std::uint32_t>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(toA[0].wParam, 1u);
    ASSERT_EQ(Messages(toB), (std::vector<std::uint32_t>{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(toB[0].wParam, 0u);
}

TEST_P(PlatformContract, ClickComesAsButtonDownAndUpAtClientCoordinates) {
    const HWND h = Shown();
    // The click is given in screen coordinates. Messages must carry it back as client (30, 40).
    const TPoint at = P().ClientToScreen(h, {30, 40});
    Outside().Click(at);
    ASSERT_TRUE(PumpUntil([&] { return rec_->Count(h, WM_LBUTTONUP) > 0; }));
    const std::vector<Seen> seen = rec_->To(h, {WM_LBUTTONDOWN, WM_LBUTTONUP});
    ASSERT_EQ(Messages(seen), (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    for (const Seen& s : seen) {
        EXPECT_EQ(MouseX(s.lParam), 30);
        EXPECT_EQ(MouseY(s.lParam), 40);
    }
    // Between press and release the button state in wParam changes, which is how the two are told
    // apart.
    EXPECT_TRUE(seen[0].wParam & MK_LBUTTON) << "the button is down with its press";
    EXPECT_FALSE(seen[1].wParam & MK_LBUTTON) << "and up with its release";
}

// No backend makes double-click messages: the controls that want double clicks tell them by
// the time between two presses, so each press has to arrive as a press of its own.
TEST_P(PlatformContract, DoubleClickComesAsTwoPlainPresses) {
    const HWND h = Shown();
    Outside().DoubleClick(P().ClientToScreen(h, {30, 40}));
    ASSERT_TRUE(PumpUntil([&] { return rec_->Count(h, WM_LBUTTONUP) >= 2; }));
    // WM_LBUTTONDBLCLK is in the filter so that any such message would show up and fail the
    // comparison.
    const std::vector<Seen> seen = rec_->To(h, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
    EXPECT_EQ(Messages(seen), (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_P(PlatformContract, PointerMovesThatPileUpComeAsTheLatestOne) {
    const HWND h = Shown();
    auto movedTo = [&](TPoint c) {
        const std::vector<Seen> moves = rec_->To(h, {WM_MOUSEMOVE});
        return !moves.empty() && MouseX(moves.back().lParam) == c.x && MouseY(moves.back().lParam) == c.y;
    };
    Outside().MovePointer(P().ClientToScreen(h, {10, 10}));
    ASSERT_TRUE(PumpUntil([&] { return movedTo({10, 10}); }));
    rec_->seen.clear();
    // Three moves are made before any message is taken. They must arrive as a single WM_MOUSEMOVE
    // at the last position, (40, 30).
    for (TPoint c : {TPoint{20, 20}, TPoint{30, 25}, TPoint{40, 30}}) Outside().MovePointer(P().ClientToScreen(h, c));
    ASSERT_TRUE(PumpUntil([&] { return movedTo({40, 30}); }));
    EXPECT_EQ(rec_->Count(h, WM_MOUSEMOVE), 1) << "only the latest position counts";
}

TEST_P(PlatformContract, KeyComesAsKeyDownCharacterAndKeyUpWithTheKeyState) {
    const HWND h = Shown();
    Outside().PressKey('a');
    ASSERT_TRUE(PumpUntil([&] { return rec_->Count(h, WM_KEYUP) > 0; }));
    const std::vector<Seen> seen = rec_->To(h, {WM_KEYDOWN, WM_CHAR, WM_KEYUP});
    ASSERT_EQ(Messages(seen), (std::vector<std::uint32_t>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_EQ(seen[0].wParam, WPARAM('A'));
    EXPECT_EQ(seen[1].wParam, WPARAM('a'));
    EXPECT_EQ(seen[2].wParam, WPARAM('A'));
    // keyADown is read inside WndProc. The key is down for WM_KEYDOWN and WM_CHAR, and up again by
    // WM_KEYUP.
    EXPECT_TRUE(seen[0].keyADown);
    EXPECT_TRUE(seen[1].keyADown) << "the character goes with its key-down";
    EXPECT_FALSE(seen[2].keyADown);
}

TEST_P(PlatformContract, TimerFiresAtItsIntervalUntilKilled) {
    const HWND h = Make({100, 100});
    const std::uint64_t start = P().TickCount();
    P().SetTimer(h, 5, 50);
    ASSERT_TRUE(PumpUntil([&] { return rec_->Count(h, WM_TIMER) >= 4; }));
    // Four firings at 50 ms take at least 200 ms. The 10 ms allowance makes the floor 190.
    EXPECT_GE(P().TickCount() - start, 4u * 50 - 10) << "no faster than the interval";
    for (const Seen& s : rec_->To(h, {WM_TIMER})) EXPECT_EQ(s.wParam, 5u);
    P().KillTimer(h, 5);
    const int fired = rec_->Count(h, WM_TIMER);
    // Pumping another 200 ms after KillTimer must add no WM_TIMER.
    PumpFor(200);
    EXPECT_EQ(rec_->Count(h, WM_TIMER), fired);
}

TEST_P(PlatformContract, PostedMessagesComeFirstThenOnePaintForEveryDirtyPieceThenTheTimer) {
    const HWND h = Shown();
    // Lets the first paints and activation settle so they do not mix with what is checked below.
    PumpFor(100);
    P().SetTimer(h, 9, 10);
    const std::uint64_t due = P().TickCount() + 30;
    while (P().TickCount() < due) Outside().Wait();  // the timer falls due with nothing taken
    const TRect a{0, 0, 10, 10}, b{50, 50, 60, 70};
    P().InvalidateRect(h, &a);
    P().InvalidateRect(h, &b);
    P().PostMessage(h, WM_USER + 1, 0, 0);
    P().PostMessage(h, WM_USER + 2, 0, 0);

    std::vector<std::uint32_t> order;
    TRect painted;
    TMsg m;
    // PeekMessage takes messages without dispatching them. The loop stops once four relevant ones
    // have arrived.
    while (order.size() < 4 && P().PeekMessage(m)) {
        // Skips other windows and any system message that is neither a paint nor a timer.
        if (m.hwnd != h || (m.message != WM_PAINT && m.message != WM_TIMER && m.message < WM_USER)) continue;
        order.push_back(m.message);
        // BeginPaint takes the dirty area. That is why no second WM_PAINT should follow.
        if (m.message == WM_PAINT) painted = P().BeginPaint(h);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
    // Here {0, 0, 10, 10} joined with {50, 50, 60, 70} gives {0, 0, 60, 70}.
    EXPECT_EQ(painted, a.Union(b)) << "the dirty pieces merge into one paint";
    P().KillTimer(h, 9);
    while (P().PeekMessage(m)) EXPECT_NE(m.message, WM_PAINT) << "a painted window gets no second paint";
}

TEST_P(PlatformContract, CloseRequestComesAsWmCloseAndQuitEndsEveryLoop) {
    const HWND h = Shown();
    Outside().RequestClose(h);
    ASSERT_TRUE(PumpUntil([&] { return rec_->Count(h, WM_CLOSE) > 0; }));
    P().PostMessage(h, WM_USER, 0, 0);
    P().PostQuitMessage(4);
    TMsg m;
    // GetMessage returns false with WM_QUIT and the exit code 4 in wParam. It does so again on a
    // second call, as a nested loop would make.
    EXPECT_FALSE(P().GetMessage(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_FALSE(P().GetMessage(m)) << "a modal loop inside ends too";
}

// What a desktop keeps to itself (Caps) reads as "unknown", never as a made-up value.
TEST_P(PlatformContract, PointerAndScreenReadAsTheUserSeesThem) {
    const Capabilities caps = P().Caps();
    Outside().PaintScreen(0x123456);
    Outside().MovePointer({300, 200});
    TPoint p;
    // Without pointerEverywhere the position outside the program's windows is unknown, and
    // GetCursorPos reports failure.
    if (caps.pointerEverywhere) {
        ASSERT_TRUE(PumpUntil([&] { return P().GetCursorPos(p) && p == TPoint{300, 200}; }));
    } else {
        PumpFor(100);
        EXPECT_FALSE(P().GetCursorPos(p)) << "outside the program's windows";
    }

    const HWND h = Shown({100, 100});
    const TPoint client = P().ClientToScreen(h, {0, 0});
    Outside().MovePointer({client.x + 5, client.y + 7});
    EXPECT_TRUE(PumpUntil([&] {
        return P().GetCursorPos(p) && p == TPoint{client.x + 5, client.y + 7};
    })) << "over our own window the pointer is always known";
    auto dc = P().GetDC();
    ASSERT_TRUE(dc);
    // (600, 500) lies outside the window at (100, 100). A desktop that keeps its pixels returns
    // 0xFFFFFFFF rather than a guessed colour.
    EXPECT_EQ(dc->GetPixel(600, 500), caps.readsScreen ? PixelToColorRef(0x123456) : 0xFFFFFFFFu) << "the desktop";
    EXPECT_EQ(dc->GetPixel(client.x + 5, client.y + 5), PixelToColorRef(0xFF0000)) << "our window";
    PixelBuffer read(4, 2, 0);
    // Reads four columns that straddle the client's left edge. Column 0 is at client.x - 2 and
    // falls outside; column 3 is at client.x + 1 and falls inside.
    dc->Read({client.x - 2, client.y + 10, client.x + 2, client.y + 12}, read, 0, 0);
    for (std::int32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(read.at(3, y), 0xFF0000u) << "inside the client area";
        EXPECT_NE(read.at(0, y), 0xFF0000u) << "left of it";
    }
}

TEST_P(PlatformContract, ClipboardTextRoundTripsWithOtherPrograms) {
    const HWND h = Shown();
    // Includes multi-byte UTF-8 sequences, so any change of encoding would break the round trip.
    const std::string ours = "Tintorel \xE2\x9C\x93 \xE9\xA2\x9C\xE8\x89\xB2";
    ASSERT_TRUE(P().OpenClipboard(h));
    P().EmptyClipboard();
    P().SetClipboardText(ours);
    P().CloseClipboard();
    EXPECT_EQ(Outside().ReadClipboardFromOutside(), ours);

    Outside().WriteClipboardFromOutside("from another program");
    std::optional<std::string> text;
    // The answer arrives through a callback, and only while messages are pumped.
    P().RequestClipboardText([&](const std::string& t) { text = t; });
    ASSERT_TRUE(PumpUntil([&] { return text.has_value(); })) << "the answer comes through the message loop";
    EXPECT_EQ(*text, "from another program");
}

}  // namespace contract
