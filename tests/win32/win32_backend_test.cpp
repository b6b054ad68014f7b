// The Win32 backend on the desktop Wine gives it: text conversion at the wide API, characters
// that come as surrogate pairs, and the frames of the window kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinApi.h"

namespace {

using namespace plat;

// One conversion pair; its name becomes the test's suffix through the name generator in the
// instantiation, so it must stay a plain identifier.
struct WideCase {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

class WideText : public ::testing::TestWithParam<WideCase> {};

// Each case must convert exactly in both directions, so neither ToWide nor FromWide may add, drop
// or reorder units.
TEST_P(WideText, ConvertsBothWays) {
    EXPECT_EQ(ToWide(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(FromWide(GetParam().utf16), GetParam().utf8);
}

// U+1F600 lies above U+FFFF, so it takes the two UTF-16 units D83D DE00; the wide literal is split
// because \xDE00b would read b as a further hex digit. The empty case checks that zero length
// gives zero length.
INSTANTIATE_TEST_SUITE_P(Texts, WideText,
                         ::testing::Values(WideCase{"Ascii", "#FF0000", L"#FF0000"},
                                           WideCase{"Chinese", "关于&帮助", L"\u5173\u4e8e&\u5e2e\u52a9"},
                                           WideCase{"SurrogatePair", "a\U0001F600b",
                                                    L"a\xD83D\xDE00"
                                                    L"b"},
                                           WideCase{"Empty", "", L""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Broken input never fails the conversion: a high surrogate without its low half, a lone low
// surrogate and the byte 0xFF each become one U+FFFD, and the characters around them survive.
TEST(WideTextBroken, LoneSurrogatesAndBrokenUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(FromWide(L"x\xD83Dy"), "x\uFFFDy");
    EXPECT_EQ(FromWide(L"\xDE00"), "\uFFFD");
    EXPECT_EQ(ToWide("a\xFF"
                     "b"),
              L"a\xFFFD"
              L"b");
}

// Keeps the wParam of each WM_CHAR in the order it arrives, so a test sees which characters the
// backend passed on.
class Recorder : public WindowProc {
public:
    plat::LRESULT WndProc(plat::HWND, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM) override {
        if (message == WM_CHAR) chars.push_back(static_cast<char32_t>(wParam));
        return 0;
    }
    std::vector<char32_t> chars;
};

// Each test opens its own platform; SetUp fails with the backend's error text when it cannot.
class Backend : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        platform_ = OpenWin32Platform(error);
        ASSERT_TRUE(platform_) << error;
    }
    std::unique_ptr<Platform> platform_;
    Recorder recorder_;
};

// The units are a, the pair D83D DE00, a second DE00 with no high half, then U+5E2E; the backend
// must join the pair into U+1F600 and drop the extra low half, giving three characters.
TEST_F(Backend, SurrogatePairsReachTheWindowAsOneCharacter) {
    WindowDesc d;
    const plat::HWND h = platform_->CreateWindow(d, &recorder_);
    ASSERT_NE(h, 0u);
    const auto w = reinterpret_cast<::HWND>(h);
    for (wchar_t unit : {L'a', wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xDE00), L'\u5e2e'})
        SendMessageW(w, WM_CHAR, unit, 1);
    TMsg m;
    while (platform_->PeekMessage(m)) platform_->DispatchMessage(m);
    // The lone low surrogate is dropped.
    EXPECT_EQ(recorder_.chars, (std::vector<char32_t>{U'a', U'\U0001F600', U'\u5e2e'}));
    platform_->DestroyWindow(h);
}

// Every case must set all of its has bits and none of its hasNot bits, and the client area must
// come out at exactly 237x114 whatever the frame adds.
TEST_F(Backend, FrameKindsGiveTheirStylesAndTheClientSizeAsked) {
    struct Case {
        FrameKind frame;
        bool minimizeBox;
        LONG_PTR has, hasNot;
    };
    const Case cases[] = {
        {FrameKind::Single, true, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX | WS_POPUP},
        {FrameKind::Single, false, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        {FrameKind::Sizeable, true, WS_CAPTION | WS_THICKFRAME, WS_POPUP},
        {FrameKind::None, false, WS_POPUP, WS_CAPTION | WS_THICKFRAME},
    };
    for (const Case& c : cases) {
        WindowDesc d;
        d.frame = c.frame;
        d.minimizeBox = c.minimizeBox;
        d.clientWidth = 237;
        d.clientHeight = 114;
        const plat::HWND h = platform_->CreateWindow(d, &recorder_);
        ASSERT_NE(h, 0u);
        const LONG_PTR style = GetWindowLongPtrW(reinterpret_cast<::HWND>(h), GWL_STYLE);
        EXPECT_EQ(style & c.has, c.has) << static_cast<int>(c.frame);
        EXPECT_EQ(style & c.hasNot, 0) << static_cast<int>(c.frame);
        EXPECT_EQ(platform_->GetClientRect(h), (TRect{0, 0, 237, 114})) << static_cast<int>(c.frame);
        EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<::HWND>(h), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        platform_->DestroyWindow(h);
    }
}

}  // namespace
