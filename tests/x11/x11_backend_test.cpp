// The X11 backend on a real X server (started by xserver.sh), checked with independent
// clients: ImageMagick paints and reads the root window, xdotool types and clicks, xclip
// reads the clipboard, xrandr makes monitors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/X11Platform.h"
#include "support/PumpingCommand.h"
#include "support/TestFiles.h"

// For one case's look at the clipboard's owner; Xlib's None would clash with the program's names.
#include <X11/Xlib.h>
#undef None

using namespace plat;
using testing_support::PumpUntil;
using testing_support::RunPumping;

namespace {

// X11_TEST_TOOL, when set, names the helper; otherwise the bare name is left to the shell's
// search, since every use goes through std::system or RunPumping as a command line.
std::string ToolPath() { return std::getenv("X11_TEST_TOOL") ? std::getenv("X11_TEST_TOOL") : "x11_test_tool"; }

std::string TempPath(const std::string& name) {
    // Static, so every call in the process shares one folder, made on the first call.
    static const testing_support::TempFolder folder;
    return folder / name;
}

// A missing or still empty file gives an empty string, which the clipboard-manager wait below
// reads as "not ready yet".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int Sh(const std::string& cmd) {
    const int status = std::system(cmd.c_str());
    // A shell killed by a signal gives -1, so callers that compare with 0 see it as a failure
    // rather than a success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::function<void(const TMsg&)> Into(std::vector<TMsg>* seen) {
    // A null target yields an empty function, so the pump gets no per-message callback at all.
    if (!seen) return {};
    return [seen](const TMsg& m) { seen->push_back(m); };
}

// Takes messages for ms milliseconds.
std::vector<TMsg> Collect(X11Platform& p, int ms) {
    // The predicate is never true, so this always pumps for the full ms and keeps every message
    // taken.
    std::vector<TMsg> seen;
    PumpUntil(
        p, [] { return false; }, ms, Into(&seen));
    return seen;
}

// Takes messages until one matches, within ms; the ones taken go to seen.
bool WaitForMessage(X11Platform& p, std::uint32_t message, int ms, std::vector<TMsg>* seen = nullptr) {
    // found is set again for each message handed over; the result is PumpUntil's, whose predicate
    // turns true once a message with the asked number has come.
    bool found = false;
    return PumpUntil(
        p, [&] { return found; }, ms,
        [&](const TMsg& m) {
            if (seen) seen->push_back(m);
            found = m.message == message;
        });
}

// Takes messages until hwnd has the focus (its activation and focus messages are sent, not
// queued), within ms.
bool WaitForFocus(X11Platform& p, HWND hwnd, int ms) {
    // No per-message callback: the predicate asks the platform for the focus after the messages it
    // pumps.
    return PumpUntil(p, [&] { return p.GetFocus() == hwnd; }, ms, {});
}

// The root picture used by the screen tests: 8x8 blocks in colours that every depth shows
// exactly (each channel 0 or 255), and at depth 24 and more some in between.
std::uint32_t PatternPixel(int x, int y, bool exactOnly) {
    static const std::uint32_t exact[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                          0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    static const std::uint32_t fine[] = {0x123456, 0xFEDCBA, 0x010203, 0x7F8081};
    // The block index mixes both coordinates; for (31, 40) it is 3*3 + 5*5 = 34, and since 34 % 3
    // is 1 the pixel is exact[34 % 8] = 0x0000FF.
    const int i = (x / 8) * 3 + (y / 8) * 5;
    // Only blocks whose index is a multiple of 3 take the in-between colours, and only when
    // exactOnly is false; (0, 0) gives index 0 and so 0x123456.
    if (exactOnly || i % 3) return exact[i % 8];
    return fine[i % 4];
}

// Holds only the size and the colour rule, so any expected root pixel is recomputed from
// PatternPixel instead of stored.
struct Root {
    int width, height;
    bool exactOnly;
    std::uint32_t at(int x, int y) const { return PatternPixel(x, y, exactOnly); }
};

// Declared ahead because the overload that reads the screen size calls this one, which is defined
// after it.
Root PaintRoot(int width, int height, bool exactOnly);

// Paints the whole root window with the pattern through ImageMagick.
Root PaintRoot(X11Platform& p) {
    const TSize s = p.PrimaryDisplaySize();
    // Screens under 24 bits a pixel get the exact colours only, so every expected value survives
    // the reduced depth.
    return PaintRoot(s.cx, s.cy, p.ScreenBitsPerPixel() < 24);
}

Root PaintRoot(int width, int height, bool exactOnly) {
    Root root{width, height, exactOnly};
    const std::string path = TempPath("root.ppm");
    {
        // The stream lives in its own block so the file is closed and flushed before display reads
        // it.
        std::ofstream out(path, std::ios::binary);
        // Binary PPM: a text header with width, height and the 255 maximum, then three bytes a
        // pixel, row by row.
        out << "P6\n" << root.width << " " << root.height << "\n255\n";
        for (int y = 0; y < root.height; ++y)
            for (int x = 0; x < root.width; ++x) {
                const std::uint32_t c = root.at(x, y);
                // Each cast keeps the low 8 bits of its shift, so 0x123456 is written as 0x12,
                // 0x34, 0x56.
                out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
            }
    }
    // display exits non-zero after setting the root picture; what counts is what the root shows.
    Sh("display -window root " + path + " 2>/dev/null");
    // The picture file is removed once display has returned; the root keeps the picture.
    std::remove(path.c_str());
    return root;
}

// Each test gets a freshly opened platform; the ASSERT in SetUp stops the test when no display can
// be opened.
class Backend : public testing::Test {
protected:
    void SetUp() override {
        p = X11Platform::Open();
        ASSERT_TRUE(p) << "no X display: run through xserver.sh";
    }
    // A frameless window at the given screen position and client size, shown, then awaited until
    // its first WM_PAINT shows that the server exposed it; EXPECT lets the test go on with the
    // handle even on a timeout.
    HWND Popup(int x, int y, int w, int h) {
        WindowDesc d;
        d.frame = FrameKind::None;
        d.left = x;
        d.top = y;
        d.clientWidth = w;
        d.clientHeight = h;
        const HWND hwnd = p->CreateWindow(d, nullptr);
        p->ShowWindow(hwnd, ShowCmd::Show);
        EXPECT_TRUE(WaitForMessage(*p, WM_PAINT, 3000)) << "the window was never exposed";
        return hwnd;
    }
    std::unique_ptr<X11Platform> p;
};

// ---- the screen ------------------------------------------------------------------------------

TEST_F(Backend, PixelsAndSquaresMatchTheRootPicture) {
    const Root root = PaintRoot(*p);
    auto dc = p->GetDC();
    ASSERT_TRUE(dc);
    struct Case {
        int x, y;
    } points[] = {{0, 0}, {5, 9}, {31, 40}, {root.width - 1, root.height - 1}, {root.width / 2, root.height / 3}};
    for (const Case& c : points)
        EXPECT_EQ(dc->GetPixel(c.x, c.y), PixelToColorRef(root.at(c.x, c.y))) << c.x << "," << c.y;
    for (const Case c : {Case{-1, 0}, Case{0, -1}, Case{root.width, 5}, Case{5, root.height}})
        EXPECT_EQ(dc->GetPixel(c.x, c.y), 0xFFFFFFFFu) << "outside at " << c.x << "," << c.y;

    // The magnifier's squares at each zoom, around the pointer and across every edge: inside
    // the screen the root's pixels, outside black.
    for (const int k : {32, 16, 8, 4}) {
        for (const Case c :
             {Case{200, 150}, Case{3, 2}, Case{root.width - 2, root.height - 1}, Case{0, root.height / 2}}) {
            // A new DC for each square, with a single-pixel read on it before the square is read.
            auto fresh = p->GetDC();
            fresh->GetPixel(c.x, c.y);
            // Filled with a colour the pattern never uses, so pixels that Read leaves untouched
            // are counted as wrong against both the root and black.
            PixelBuffer view(2 * k, 2 * k, 0x00ABCDEF);
            fresh->Read({c.x - k, c.y - k, c.x + k, c.y + k}, view, 0, 0);
            int wrong = 0;
            for (int y = 0; y < 2 * k; ++y)
                for (int x = 0; x < 2 * k; ++x) {
                    const int sx = c.x - k + x, sy = c.y - k + y;
                    // For the point (3, 2) with k = 4, sx runs from -1 to 6, so column 0 of the
                    // square lies left of the screen and must be 0.
                    const bool inside = sx >= 0 && sy >= 0 && sx < root.width && sy < root.height;
                    wrong += view.at(x, y) != (inside ? root.at(sx, sy) : 0u);
                }
            EXPECT_EQ(wrong, 0) << "k=" << k << " around " << c.x << "," << c.y;
        }
    }
}

TEST_F(Backend, WholeScreenReadAndOffsetsIntoTheTarget) {
    const Root root = PaintRoot(*p);
    auto dc = p->GetDC();
    PixelBuffer all(root.width, root.height, 0x00ABCDEF);
    // Reading the whole screen into an equally large target must reproduce the pattern pixel for
    // pixel.
    dc->Read({0, 0, root.width, root.height}, all, 0, 0);
    int wrong = 0;
    for (int y = 0; y < root.height; ++y)
        for (int x = 0; x < root.width; ++x) wrong += all.at(x, y) != root.at(x, y);
    EXPECT_EQ(wrong, 0);

    // Copied to (10, 5) of a smaller target: clipped there, the rest of the target untouched.
    PixelBuffer small(20, 20, 0x00ABCDEF);
    // The 40x40 source lands at (10, 5) of a 20x20 target, so only 10x15 of it fits; target (19,
    // 19) is source offset (9, 14), that is root (109, 114).
    dc->Read({100, 100, 140, 140}, small, 10, 5);
    // (9, 5) is just left of the offset and (10, 4) just above it, so both keep the fill colour.
    EXPECT_EQ(small.at(9, 5), 0x00ABCDEFu);
    EXPECT_EQ(small.at(10, 4), 0x00ABCDEFu);
    EXPECT_EQ(small.at(10, 5), root.at(100, 100));
    EXPECT_EQ(small.at(19, 19), root.at(109, 114));
}

// A whole-screen picture (in shared memory) is filled by the server in place; other clients may
// leave anything in the fourth byte of a 32-bit pixel, which the drawing layout has 0.
TEST_F(Backend, AWholeScreenPictureIsReadInPlaceWithTheUnusedByteCleared) {
    const TSize s = p->PrimaryDisplaySize();
    // The helper must succeed for the test to mean anything; it puts a 64x32 block at (10, 20)
    // carrying a non-zero fourth byte.
    ASSERT_EQ(std::system((ToolPath() + " put-raw 10 20 64 32 AB123456").c_str()), 0) << "a 32-bit screen";
    PixelBuffer picture = PixelBuffer::Unfilled(s.cx, s.cy);
    p->GetDC()->Read({0, 0, s.cx, s.cy}, picture, 0, 0);
    EXPECT_EQ(picture.at(10, 20), 0x123456u);
    // (73, 51) is the block's last pixel: 10 + 63 and 20 + 31.
    EXPECT_EQ(picture.at(73, 51), 0x123456u);
    // Any value above 0xFFFFFF would be a fourth byte left set somewhere in the picture.
    EXPECT_EQ(std::count_if(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t v) { return v > 0xFFFFFF; }),
              0);
}

TEST_F(Backend, ScreenFormat) {
    const char* depth = std::getenv("X11_TEST_DEPTH");
    // Only "16" selects 16; unset or any other value expects 32 bits a pixel.
    const int expected = depth && std::string(depth) == "16" ? 16 : 32;
    EXPECT_EQ(p->ScreenBitsPerPixel(), expected);
    EXPECT_EQ(p->PrimaryDisplaySize(), (TSize{1024, 768}));
    // Both the display size and the work area are fixed by the server the script starts.
    EXPECT_EQ(p->WorkArea(), (TRect{0, 0, 1024, 768}));  // no window manager: the whole primary
}

TEST_F(Backend, PresentedPixelsReachTheScreen) {
    const HWND hwnd = Popup(100, 60, 64, 48);
    // The initial blue is overwritten by the loop below; the pattern obeys the same depth rule as
    // the root tests.
    PixelBuffer back(64, 48, 0x000000FF);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) back.at(x, y) = PatternPixel(x, y, p->ScreenBitsPerPixel() < 24);
    // BeginPaint comes before Present, as in a paint handler.
    p->BeginPaint(hwnd);
    p->Present(hwnd, back, {0, 0});
    // Read back by another client, 8 bits a channel.
    const std::string rgb = RunPumping(*p, "import -window root -crop 64x48+100+60 +repage -depth 8 rgb:-");
    // One byte for each of red, green and blue: 64 * 48 * 3 = 9216 bytes.
    ASSERT_EQ(rgb.size(), 64u * 48 * 3);
    int wrong = 0;
    for (int i = 0; i < 64 * 48; ++i) {
        // The three bytes are put back into 0xRRGGBB to compare with the buffer's pixels.
        const std::uint32_t got = (static_cast<unsigned char>(rgb[i * 3]) << 16) |
                                  (static_cast<unsigned char>(rgb[i * 3 + 1]) << 8) |
                                  static_cast<unsigned char>(rgb[i * 3 + 2]);
        wrong += got != back.pixels[i];
    }
    EXPECT_EQ(wrong, 0);

    // Only the given area is presented.
    p->Present(hwnd, PixelBuffer(10, 10, 0x00FFFFFF), {10, 10});
    auto dc = p->GetDC();
    EXPECT_EQ(dc->GetPixel(110, 70), PixelToColorRef(0xFFFFFF));
    // (109, 70) is one column left of the white square and (120, 80) one past its corner, so both
    // still show the first picture.
    EXPECT_EQ(dc->GetPixel(109, 70), PixelToColorRef(back.at(9, 10)));
    EXPECT_EQ(dc->GetPixel(120, 80), PixelToColorRef(back.at(20, 20)));
    p->DestroyWindow(hwnd);
}

// A picture larger than one piece of the present band, across the whole screen; exposures put
// it back without a repaint while it shows, and a popup shown again asks for a new paint.
TEST_F(Backend, PresentedPictureSurvivesExposureUntilHidden) {
    const TSize s = p->PrimaryDisplaySize();
    const HWND hwnd = Popup(0, 0, s.cx, s.cy);
    // The picture covers the whole screen; x + 3 and y * 7 give it a pattern of its own, blocks 8
    // wide but rows changing faster than 8 lines.
    PixelBuffer back(s.cx, s.cy);
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x) back.at(x, y) = PatternPixel(x + 3, y * 7, p->ScreenBitsPerPixel() < 24);
    p->BeginPaint(hwnd);
    p->Present(hwnd, back, {0, 0});
    auto wrongPixels = [&] {
        const std::string rgb = RunPumping(*p, "import -window root -depth 8 rgb:-");
        // A short or failed read gives -1, which can never pass the comparison with 0.
        if (rgb.size() != std::size_t(s.cx) * s.cy * 3) return -1;
        int wrong = 0;
        for (std::size_t i = 0; i < back.pixels.size(); ++i)
            wrong += static_cast<std::uint32_t>((static_cast<unsigned char>(rgb[i * 3]) << 16) |
                                                (static_cast<unsigned char>(rgb[i * 3 + 1]) << 8) |
                                                static_cast<unsigned char>(rgb[i * 3 + 2])) != back.pixels[i];
        return wrong;
    };
    EXPECT_EQ(wrongPixels(), 0) << "presented";

    // Marks inverted on the screen (on the direct layout only) come back with the exposure too,
    // as the picture's pixels, inverted by their owner as well, say.
    const bool direct = p->ScreenBitsPerPixel() == 32;
    // One full-height column at x = 200 and one full-width row at y = 150.
    for (const TRect& r : {TRect{200, 0, 201, s.cy}, TRect{0, 150, s.cx, 151}}) {
        ASSERT_EQ(p->InvertPresented(hwnd, r), direct);
        if (!direct) continue;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) back.at(x, y) ^= 0x00FFFFFF;
    }
    EXPECT_EQ(wrongPixels(), 0) << "marks inverted";

    WindowDesc d;
    d.frame = FrameKind::None;
    d.left = 100;
    d.top = 50;
    d.clientWidth = 300;
    d.clientHeight = 200;
    // A 300x200 frameless window over part of the picture; destroying it exposes that part of the
    // presented window.
    const HWND cover = p->CreateWindow(d, nullptr);
    p->ShowWindow(cover, ShowCmd::Show);
    ASSERT_TRUE(WaitForMessage(*p, WM_PAINT, 3000));
    p->DestroyWindow(cover);
    // 300 ms of messages, in which the presented window must get no WM_PAINT for the exposed area.
    std::vector<TMsg> seen = Collect(*p, 300);
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [&](const TMsg& m) { return m.message == WM_PAINT && m.hwnd == hwnd; }),
        0)
        << "the exposed part comes back without a paint";
    EXPECT_EQ(wrongPixels(), 0) << "after the exposure";

    // Invalidating (10, 10)-(20, 20) makes a paint due there.
    const TRect due{10, 10, 20, 20};
    p->InvalidateRect(hwnd, &due);
    // The column x = 15 crosses the due area, so the inversion is refused.
    EXPECT_FALSE(p->InvertPresented(hwnd, {15, 0, 16, s.cy})) << "not where a paint is due";
    // Taking the due area here keeps the WM_PAINT awaited after the hide and show from being the
    // one the invalidation asked for.
    p->BeginPaint(hwnd);

    p->ShowWindow(hwnd, ShowCmd::Hide);
    p->ShowWindow(hwnd, ShowCmd::Show);
    // Once hidden, the window's picture no longer stands in for a paint.
    EXPECT_TRUE(WaitForMessage(*p, WM_PAINT, 3000)) << "shown again, the popup is painted afresh";
    p->DestroyWindow(hwnd);
}

// ---- messages --------------------------------------------------------------------------------

TEST_F(Backend, KeysBecomeKeyMessages) {
    const HWND hwnd = Popup(0, 0, 100, 100);
    p->SetFocus(hwnd);
    // Key input reaches the window only once it has the focus, so the test stops here if it never
    // comes.
    ASSERT_TRUE(WaitForFocus(*p, hwnd, 2000));
    EXPECT_EQ(p->GetFocus(), hwnd);
    struct Case {
        const char* keys;  // for xdotool
        std::uint32_t message, vk;
        bool alt, shift, ctrl;
        std::uint32_t ch;  // the character TranslateMessage makes, 0 for none
    } cases[] = {
        {"F1", WM_KEYDOWN, VK_F1, false, false, false, 0},
        {"shift+F2", WM_KEYDOWN, VK_F2, false, true, false, 0},
        {"ctrl+F4", WM_KEYDOWN, VK_F4, false, false, true, 0},
        {"alt+F1", WM_SYSKEYDOWN, VK_F1, true, false, false, 0},
        {"F6", WM_KEYDOWN, VK_F6, false, false, false, 0},
        {"a", WM_KEYDOWN, 'A', false, false, false, 'a'},
        {"shift+a", WM_KEYDOWN, 'A', false, true, false, 'A'},
        {"Return", WM_KEYDOWN, VK_RETURN, false, false, false, '\r'},
    };
    for (const Case& c : cases) {
        std::vector<TMsg> seen;
        RunPumping(*p, std::string("xdotool key ") + c.keys, &seen);
        const auto rest = Collect(*p, 50);  // the release may trail the tool's exit
        seen.insert(seen.end(), rest.begin(), rest.end());
        bool down = false, up = false;
        std::uint32_t ch = 0;
        for (const TMsg& m : seen) {
            // The key-down must carry the alt flag exactly when alt was held and no repeat flag
            // for a single press.
            if (m.message == c.message && m.wParam == c.vk) {
                down = true;
                EXPECT_EQ((m.lParam & KF_ALTDOWN) != 0, c.alt) << c.keys;
                EXPECT_EQ(m.lParam & KF_REPEAT, 0) << c.keys;
                EXPECT_EQ(m.hwnd, hwnd);
            }
            // Only a character that comes between this key's down and its up counts, so characters
            // from other keys in the run are ignored.
            if ((m.message == WM_CHAR || m.message == WM_SYSCHAR) && down && !up)
                ch = static_cast<std::uint32_t>(m.wParam);
            // up follows down, so a release seen before any press leaves up false.
            if ((m.message == WM_KEYUP || m.message == WM_SYSKEYUP) && m.wParam == c.vk) up = down;
        }
        EXPECT_TRUE(down) << c.keys;
        EXPECT_TRUE(up) << c.keys;
        EXPECT_EQ(ch, c.ch) << c.keys;
    }
}

TEST_F(Backend, ModifierStateGoesWithTheMessage) {
    const HWND hwnd = Popup(0, 0, 100, 100);
    p->SetFocus(hwnd);
    ASSERT_TRUE(WaitForFocus(*p, hwnd, 2000));
    struct Case {
        const char* keys;
        std::uint32_t vk;
        bool shift, ctrl;
    } cases[] = {{"shift+F2", VK_F2, true, false}, {"ctrl+F4", VK_F4, false, true}, {"F3", VK_F3, false, false}};
    for (const Case& c : cases) {
        // Run without pumping; the messages are taken afterwards by the PumpUntil below.
        Sh(std::string("xdotool key ") + c.keys);
        bool found = false;
        PumpUntil(
            *p, [&] { return found; }, 2000,
            [&](const TMsg& m) {
                if (m.message != WM_KEYDOWN || m.wParam != c.vk) return;
                found = true;
                // The modifier state is asked inside the callback, at the moment the key-down is
                // handed over, so it must match that message.
                EXPECT_EQ(p->IsKeyDown(VK_SHIFT), c.shift) << c.keys;
                EXPECT_EQ(p->IsKeyDown(VK_CONTROL), c.ctrl) << c.keys;
                EXPECT_TRUE(p->IsKeyDown(c.vk)) << c.keys;
            });
        EXPECT_TRUE(found) << c.keys;
        Collect(*p, 50);
        // After 50 ms more of messages the release has been taken, and the key must read as up.
        EXPECT_FALSE(p->IsKeyDown(c.vk)) << "released " << c.keys;
    }
}

TEST_F(Backend, HeldKeyRepeatsAsKeyDowns) {
    const HWND hwnd = Popup(0, 0, 100, 100);
    p->SetFocus(hwnd);
    ASSERT_TRUE(WaitForFocus(*p, hwnd, 2000));
    // Autorepeat on, starting after 200 ms at 40 a second, so the 0.6 s hold gives about 400 ms of
    // repeats, well above the three key-downs required.
    Sh("xset r on r rate 200 40");
    std::vector<TMsg> seen;
    RunPumping(*p, "xdotool keydown F1 sleep 0.6 keyup F1", &seen);
    const auto rest = Collect(*p, 100);
    seen.insert(seen.end(), rest.begin(), rest.end());
    int downs = 0, repeats = 0, ups = 0;
    for (const TMsg& m : seen) {
        if (m.wParam != VK_F1) continue;
        if (m.message == WM_KEYDOWN) {
            // No key-up may come before or between the repeats; the single up is the final
            // release.
            EXPECT_EQ(ups, 0) << "no release between repeats";
            ++downs;
            repeats += (m.lParam & KF_REPEAT) != 0;
        }
        if (m.message == WM_KEYUP) ++ups;
    }
    EXPECT_GE(downs, 3);
    // The first key-down is the press itself; every later one must carry KF_REPEAT.
    EXPECT_EQ(repeats, downs - 1) << "all but the first are repeats";
    EXPECT_EQ(ups, 1);
}

TEST_F(Backend, PointerMessagesInClientCoordinates) {
    // The window's client area starts at (100, 80), so the pointer at (130, 90) is client (30,
    // 10).
    const HWND hwnd = Popup(100, 80, 200, 100);
    std::vector<TMsg> seen;
    // Button 1 is the left button, 3 the right, and 4 one step of the wheel upwards.
    RunPumping(*p, "xdotool mousemove 130 90 click 1 click 3 click 4", &seen);
    const auto rest = Collect(*p, 50);
    seen.insert(seen.end(), rest.begin(), rest.end());
    auto find = [&](std::uint32_t message) -> const TMsg* {
        for (const TMsg& m : seen)
            if (m.message == message) return &m;
        return nullptr;
    };
    for (std::uint32_t message :
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL}) {
        const TMsg* m = find(message);
        ASSERT_TRUE(m) << std::hex << message;
        EXPECT_EQ(m->hwnd, hwnd);
        EXPECT_EQ(MouseX(m->lParam), 30) << std::hex << message;
        EXPECT_EQ(MouseY(m->lParam), 10) << std::hex << message;
        // pt keeps screen coordinates while lParam holds client ones.
        EXPECT_EQ(m->pt, (TPoint{130, 90}));
    }
    EXPECT_EQ(find(WM_LBUTTONDOWN)->wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(find(WM_LBUTTONUP)->wParam & MK_LBUTTON, 0u);
    // The wheel delta is the signed high word of wParam; one step up is +120.
    EXPECT_EQ(static_cast<std::int16_t>(find(WM_MOUSEWHEEL)->wParam >> 16), 120);
    TPoint pos;
    ASSERT_TRUE(p->GetCursorPos(pos));
    EXPECT_EQ(pos, (TPoint{130, 90}));
}

TEST_F(Backend, DisabledWindowGetsNoInput) {
    const HWND hwnd = Popup(100, 80, 200, 100);
    // The window stays mapped but disabled; a click over it must not arrive as a button-down.
    p->EnableWindow(hwnd, false);
    EXPECT_FALSE(p->IsWindowEnabled(hwnd));
    std::vector<TMsg> seen;
    RunPumping(*p, "xdotool mousemove 130 90 click 1", &seen);
    for (const TMsg& m : seen) EXPECT_NE(m.message, WM_LBUTTONDOWN);
}

TEST_F(Backend, CloseRequestBecomesWmClose) {
    WindowDesc d;
    d.clientWidth = 120;
    d.clientHeight = 60;
    // A framed window by default; its handle is passed to the helper as the X window id.
    const HWND hwnd = p->CreateWindow(d, nullptr);
    p->ShowWindow(hwnd, ShowCmd::Show);
    std::vector<TMsg> seen;
    RunPumping(*p, ToolPath() + " close " + std::to_string(hwnd), &seen);
    const auto rest = Collect(*p, 100);
    seen.insert(seen.end(), rest.begin(), rest.end());
    // Exactly one WM_CLOSE for the window, however the close request reaches it.
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [&](const TMsg& m) { return m.message == WM_CLOSE && m.hwnd == hwnd; }),
        1);
    // The backend only reports the request; the window stays shown because no one destroys it.
    EXPECT_TRUE(p->IsWindowVisible(hwnd)) << "closing is the program's decision";
}

TEST_F(Backend, TimersFireAtTheirIntervalUntilKilled) {
    // Two timers with no window: id 7 every 50 ms and id 8 every 200 ms.
    p->SetTimer(0, 7, 50);
    p->SetTimer(0, 8, 200);
    const auto start = std::chrono::steady_clock::now();
    int fast = 0, slow = 0;
    TMsg m;
    // Only beats taken within the second count: the clock's millisecond steps may bring the
    // last one a fraction of a millisecond before its exact time.
    for (;;) {
        ASSERT_TRUE(p->GetMessage(m));
        // The message that ends the loop is not counted; the timers keep messages coming, so
        // GetMessage does not wait past the second.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(1000)) break;
        if (m.message == WM_TIMER) (m.wParam == 7 ? fast : slow)++;
    }
    // At most 1000 / 50 = 20 fast beats and 1000 / 200 = 5 slow ones in the second, with some
    // slack for late beats.
    EXPECT_GE(fast, 16);
    EXPECT_LE(fast, 20);
    EXPECT_GE(slow, 4);
    EXPECT_LE(slow, 5);
    p->KillTimer(0, 7);
    p->KillTimer(0, 8);
    // After both kills, 300 ms of messages must hold no WM_TIMER.
    p->PostMessage(0, WM_USER, 0, 0);
    const auto seen = Collect(*p, 300);
    for (const TMsg& msg : seen) EXPECT_NE(msg.message, WM_TIMER);
}

TEST_F(Backend, PaintComesWhenTheQueueIsEmptyWithTheMergedArea) {
    const HWND hwnd = Popup(0, 0, 100, 100);
    const TRect a{10, 10, 20, 20}, b{50, 60, 70, 65};
    p->InvalidateRect(hwnd, &a);
    p->InvalidateRect(hwnd, &b);
    // Two invalid areas and then a posted message: the posted message must come first.
    p->PostMessage(hwnd, WM_USER, 1, 2);
    TMsg m;
    ASSERT_TRUE(p->GetMessage(m));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(p->GetMessage(m));
    EXPECT_EQ(m.message, WM_PAINT);
    // The paint area is the bounding box of both: left and top 10 from a, right 70 and bottom 65
    // from b.
    EXPECT_EQ(p->BeginPaint(hwnd), (TRect{10, 10, 70, 65}));
    // BeginPaint has taken the due area, so no second WM_PAINT may be waiting.
    EXPECT_FALSE(p->PeekMessage(m) && m.message == WM_PAINT);
    p->PostQuitMessage(3);
    // After PostQuitMessage, GetMessage returns false with the exit code in wParam.
    EXPECT_FALSE(p->GetMessage(m));
    EXPECT_EQ(m.wParam, 3u);
}

// ---- clipboard -------------------------------------------------------------------------------

// Pastes: asks for the text and takes messages until it has come (at most 5 s).
std::optional<std::string> Paste(X11Platform& p) {
    std::optional<std::string> text;
    // The text arrives later, through the callback, while messages are pumped.
    p.RequestClipboardText([&](const std::string& t) { text = t; });
    PumpUntil(
        p, [&] { return text.has_value(); }, 5000);
    return text;
}

void SetText(X11Platform& p, const std::string& text) {
    // The clipboard is opened, emptied, set and closed in that order; the ASSERT ends the calling
    // test's helper if it cannot be opened.
    ASSERT_TRUE(p.OpenClipboard(0));
    p.EmptyClipboard();
    p.SetClipboardText(text);
    p.CloseClipboard();
}

TEST_F(Backend, ClipboardTextInEveryTextTarget) {
    SetText(*p, "h\xC3\xA9llo \xE2\x82\xAC");  // "héllo €"
    struct Case {
        const char* target;
        std::string bytes;
    } cases[] = {
        {"UTF8_STRING", "h\xC3\xA9llo \xE2\x82\xAC"},
        {"'text/plain;charset=utf-8'", "h\xC3\xA9llo \xE2\x82\xAC"},
        {"TEXT", "h\xC3\xA9llo \xE2\x82\xAC"},
        {"STRING", "h\xE9llo ?"},  // Latin-1: the euro sign has no place there
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunPumping(*p, std::string("xclip -o -selection clipboard -t ") + c.target), c.bytes) << c.target;
    const std::string targets = RunPumping(*p, "xclip -o -selection clipboard -t TARGETS");
    for (const char* t : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "UTF8_STRING", "text/plain;charset=utf-8",
                          "TEXT", "STRING"})
        EXPECT_NE(targets.find(t), std::string::npos) << t << " in " << targets;
    int code = 0;
    // Only text was set, so asking for a picture target must make xclip fail.
    RunPumping(*p, "xclip -o -selection clipboard -t image/png", nullptr, &code);
    EXPECT_NE(code, 0) << "no picture was placed";

    // An empty text replaces what was there.
    SetText(*p, "");
    EXPECT_EQ(RunPumping(*p, "xclip -o -selection clipboard -t UTF8_STRING"), "");
    // An empty text is a value too: both another client and the program's own paste read "".
    EXPECT_EQ(Paste(*p), "");
}

// Another program takes the clipboard while this one takes no message, so that its
// SelectionClear still waits: a paste then reads the other program's text, not its own.
TEST_F(Backend, APasteRightAfterAnotherProgramTookTheClipboardReadsThatProgramsText) {
    SetText(*p, "ours");
    // A second connection of its own, so the owner can be watched without the platform taking any
    // message.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    // The platform's window owns the clipboard after SetText; a zero owner would mean nothing was
    // set.
    const Window ours = XGetSelectionOwner(other, clipboard);
    ASSERT_NE(ours, Window{0});
    // xclip serves one paste, then ends.
    ASSERT_EQ(std::system("printf theirs | xclip -loops 1 -selection clipboard -i"), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polled until the owner changes or 5 s have passed; the platform pumps nothing meanwhile, so
    // its SelectionClear is still waiting when Paste starts.
    while (XGetSelectionOwner(other, clipboard) == ours && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    XCloseDisplay(other);
    EXPECT_EQ(Paste(*p), "theirs");
}

TEST_F(Backend, LargeValuesGoInPieces) {
    // Three million bytes, with a letter every 997 bytes so a piece lost, repeated or out of order
    // changes the result.
    std::string big(3'000'000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    SetText(*p, big);
    EXPECT_EQ(RunPumping(*p, "xclip -o -selection clipboard -t UTF8_STRING"), big);
}

TEST_F(Backend, PicturesAsPngAndBmp) {
    PixelBuffer pic(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) pic.at(x, y) = 0x102030u * static_cast<std::uint32_t>(x + 1) + 0x40u * y;
    ASSERT_TRUE(p->OpenClipboard(0));
    p->EmptyClipboard();
    EXPECT_TRUE(p->SetClipboardBitmap(std::make_shared<const PixelBuffer>(pic), 32));
    p->CloseClipboard();
    for (const char* target : {"image/png", "image/bmp"}) {
        const std::string rgb =
            RunPumping(*p, std::string("xclip -o -selection clipboard -t ") + target + " | convert - -depth 8 rgb:-");
        // 5 * 3 pixels, three bytes each.
        ASSERT_EQ(rgb.size(), 5u * 3 * 3) << target;
        for (int i = 0; i < 15; ++i) {
            const std::uint32_t got = (static_cast<unsigned char>(rgb[i * 3]) << 16) |
                                      (static_cast<unsigned char>(rgb[i * 3 + 1]) << 8) |
                                      static_cast<unsigned char>(rgb[i * 3 + 2]);
            EXPECT_EQ(got, pic.pixels[i]) << target << " pixel " << i;
        }
    }
    // A screen-sized picture of noise is far above one request: it goes in pieces as well.
    PixelBuffer noise(800, 600);
    std::uint32_t seed = 1;
    // Linear congruential noise; the shift by 8 leaves 24 bits, so each value is a plain 0xRRGGBB
    // colour.
    for (auto& px : noise.pixels) px = (seed = seed * 1664525u + 1013904223u) >> 8;
    ASSERT_TRUE(p->OpenClipboard(0));
    p->EmptyClipboard();
    p->SetClipboardBitmap(std::make_shared<const PixelBuffer>(noise), 24);
    p->CloseClipboard();
    const std::string rgb = RunPumping(*p, "xclip -o -selection clipboard -t image/png | convert - -depth 8 rgb:-");
    // 800 * 600 * 3 = 1,440,000 bytes.
    ASSERT_EQ(rgb.size(), 800u * 600 * 3);
    int wrong = 0;
    for (int i = 0; i < 800 * 600; ++i)
        wrong += ((static_cast<unsigned char>(rgb[i * 3]) << 16) | (static_cast<unsigned char>(rgb[i * 3 + 1]) << 8) |
                  static_cast<unsigned char>(rgb[i * 3 + 2])) != static_cast<int>(noise.pixels[i]);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Backend, AnotherOwnerTakesOverAndIsRead) {
    SetText(*p, "ours");
    const std::string pid = TempPath("xclip.pid");
    // xclip takes the clipboard in the background and serves one paste; its process id goes to a
    // file so it can be ended later. The octal escapes are the same two bytes as the expected
    // "\xC3\xA4".
    Sh("printf 'theirs \\303\\244' | xclip -selection clipboard -i -l 1 2>/dev/null & echo $! >" + pid);
    Collect(*p, 300);  // their taking over reaches us as a SelectionClear
    EXPECT_EQ(Paste(*p), "theirs \xC3\xA4");
    // Ended in case it is still waiting, then its file removed.
    Sh("kill $(cat " + pid + ") 2>/dev/null");
    std::remove(pid.c_str());
}

TEST_F(Backend, HandOverLeavesTheValueWithAKeeperWithOrWithoutAManager) {
    // No manager: a keeper process serves the value once we are gone.
    SetText(*p, "kept");
    auto start = std::chrono::steady_clock::now();
    p->HandOverClipboard();
    // The hand-over must return within 500 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // The platform is destroyed; the text must still be served by whoever took it over.
    p.reset();  // the program is gone
    // A fresh platform pumps while xclip reads.
    EXPECT_EQ(RunPumping(*X11Platform::Open(), "xclip -o -selection clipboard -t UTF8_STRING"), "kept");

    // A manager: it is asked to save the value, which it then serves itself.
    const std::string ready = TempPath("manager");
    // The helper runs as a clipboard manager in the background and writes to the file once it is
    // ready; its process id goes to a second file.
    Sh(ToolPath() + " clipboard-manager >" + ready + " & echo $! >" + ready + ".pid");
    // Up to 200 waits of 10 ms, 2 s in all, for the file to get its content.
    for (int i = 0; i < 200 && ReadFile(ready).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ReadFile(ready), "ready\n");
    // A new platform after the manager is up, so the value is handed to the manager this time.
    p = X11Platform::Open();
    SetText(*p, "managed");
    start = std::chrono::steady_clock::now();
    p->HandOverClipboard();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    p.reset();
    auto reader = X11Platform::Open();
    EXPECT_EQ(RunPumping(*reader, "xclip -o -selection clipboard -t UTF8_STRING"), "managed");
    // The manager is ended and both files removed, so later tests see no manager.
    Sh("kill $(cat " + ready + ".pid)");
    std::remove(ready.c_str());
    std::remove((ready + ".pid").c_str());
}

// ---- with a window manager (run with openbox) -----------------------------------------------

// A framed window hidden just before a screen read is not in the picture, frame included.
TEST(BackendManaged, HiddenWindowIsGoneFromTheNextScreenRead) {
    // A solid green root, so any pixel that is not green belongs to the window or its frame.
    ASSERT_EQ(Sh("xsetroot -solid '#00FF00'"), 0);
    auto p = X11Platform::Open();
    ASSERT_TRUE(p);
    WindowDesc d;
    d.left = 200;
    d.top = 150;
    d.clientWidth = 300;
    d.clientHeight = 200;
    const HWND hwnd = p->CreateWindow(d, nullptr);
    PixelBuffer red(300, 200, 0x00FF0000);
    // Three rounds, so a window shown again after a hide must leave the screen just the same.
    for (int round = 0; round < 3; ++round) {
        p->ShowWindow(hwnd, ShowCmd::Show);
        Collect(*p, 500);  // mapped and framed; shown again, it has its last picture back
        p->Present(hwnd, red, {0, 0});
        Collect(*p, 200);
        const TRect outer = p->GetWindowRect(hwnd);
        // A client 200 high inside a taller outer rect means the window manager added a frame.
        ASSERT_GT(outer.Height(), 200) << "no frame: is the window manager running?";
        PixelBuffer shown(outer.Width(), outer.Height());
        p->GetDC()->Read(outer, shown, 0, 0);
        // Some pixel must not be green, or the later check would pass with the window never shown.
        ASSERT_NE(std::count(shown.pixels.begin(), shown.pixels.end(), 0x00FF00u), std::ptrdiff_t(shown.pixels.size()))
            << "the window is on the screen before it is hidden";

        p->ShowWindow(hwnd, ShowCmd::Hide);
        PixelBuffer after(outer.Width(), outer.Height());
        // Read at once after the hide, with no messages taken in between; every pixel of the outer
        // rect, frame included, must be green.
        p->GetDC()->Read(outer, after, 0, 0);
        EXPECT_EQ(std::count(after.pixels.begin(), after.pixels.end(), 0x00FF00u), std::ptrdiff_t(after.pixels.size()))
            << "round " << round;
    }
}

// ---- text ------------------------------------------------------------------------------------

TEST(BackendText, TextHeightFollowsXftDpi) {
    struct Case {
        const char* dpi;  // nullptr: no resource
        std::int32_t height;
    } cases[] = {{nullptr, 13}, {"96", 13}, {"120", 16}, {"144", 20}, {"192", 26}};
    for (const Case& c : cases) {
        // The resource is loaded before opening a new platform for each case, so the height
        // reflects the setting then in force.
        if (c.dpi)
            Sh(std::string("echo 'Xft.dpi: ") + c.dpi + "' | xrdb -load -");
        else
            Sh("xrdb -load /dev/null");
        auto p = X11Platform::Open();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->TextHeight(), c.height) << (c.dpi ? c.dpi : "none");
    }
    // The resources are cleared so later tests see no Xft.dpi.
    Sh("xrdb -load /dev/null");
}

// ---- two monitors, the primary on the right (run on a 2048x768 screen) ---------------------

TEST(BackendMonitors, PositionsAreRelativeToThePrimaryOnTheRight) {
    // Two monitors on one 2048x768 screen: L on the left half and R, marked primary by the leading
    // star, on the right half.
    ASSERT_EQ(Sh("xrandr --setmonitor L 1024/270x768/203+0+0 none && "
                 "xrandr --setmonitor '*R' 1024/270x768/203+1024+0 none"),
              0);
    // The root pattern spans both monitors; exactOnly is false here.
    const Root root = PaintRoot(2048, 768, false);
    auto p = X11Platform::Open();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->PrimaryDisplaySize(), (TSize{1024, 768}));
    EXPECT_EQ(p->WorkArea(), (TRect{0, 0, 1024, 768}));
    Sh("xdotool mousemove 10 20");
    TPoint pos;
    ASSERT_TRUE(p->GetCursorPos(pos));
    // Positions are relative to the primary's top-left, screen x 1024, so pointer x 10 becomes 10
    // - 1024 = -1014.
    EXPECT_EQ(pos, (TPoint{-1014, 20}));

    auto dc = p->GetDC();
    EXPECT_EQ(dc->GetPixel(-1014, 20), PixelToColorRef(root.at(10, 20)));
    // (0, 0) is screen (1024, 0) and (1023, 767) is screen (2047, 767).
    EXPECT_EQ(dc->GetPixel(0, 0), PixelToColorRef(root.at(1024, 0)));
    EXPECT_EQ(dc->GetPixel(1023, 767), PixelToColorRef(root.at(2047, 767)));
    // -1025 is screen x -1, left of the screen, so it gives the off-screen value.
    EXPECT_EQ(dc->GetPixel(-1025, 0), 0xFFFFFFFFu);
    // A square across the primary's left edge shows the left monitor's pixels.
    PixelBuffer view(8, 8);
    // Primary x -4 to 4 is screen x 1020 to 1027, four columns on each monitor.
    dc->Read({-4, 100, 4, 108}, view, 0, 0);
    EXPECT_EQ(view.at(0, 0), root.at(1020, 100));
    EXPECT_EQ(view.at(7, 7), root.at(1027, 107));

    WindowDesc d;
    d.frame = FrameKind::None;
    d.left = 5;
    d.top = 6;
    const HWND hwnd = p->CreateWindow(d, nullptr);
    p->ShowWindow(hwnd, ShowCmd::Show);
    ASSERT_TRUE(WaitForMessage(*p, WM_PAINT, 3000));
    const std::string info = RunPumping(*p, "xwininfo -id " + std::to_string(hwnd));
    // The window asked at primary (5, 6) sits at screen x 5 + 1024 = 1029, as xwininfo reports it.
    EXPECT_NE(info.find("Absolute upper-left X:  1029"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  6"), std::string::npos) << info;
    // Frameless, so the client starts at the window's position and client (1, 1) is primary (6,
    // 7).
    EXPECT_EQ(p->ClientToScreen(hwnd, {1, 1}), (TPoint{6, 7}));
}

}  // namespace
