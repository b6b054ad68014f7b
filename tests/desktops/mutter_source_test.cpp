// GNOME's screen source on a headless gnome-shell of the test's own (gnome.sh): the pointer as
// mutter reports it, pixel-exact reads of the test pattern, the frozen picture, a still screen,
// and the routes that fail. The pointer is moved through mutter's remote desktop, one session
// for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "MutterInput.h"
#include "PatternWindow.h"
#include "SourcePump.h"
#include "platform/wayland/MutterScreenCast.h"

using namespace plat;
using namespace desktops;

namespace {

const TRect kScreen{0, 0, 800, 600};  // gnome.sh's virtual monitor

class MutterSource : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        input_ = new MutterInput;
        ASSERT_TRUE(input_->Ready()) << input_->Error();
        pattern_ = new PatternWindow;
        ASSERT_TRUE(pattern_->Shown()) << "the test pattern never showed";
        // Its devices are made on first use, and the first events may be lost: Esc until
        // gnome-shell has left the overview it starts in and shows the pattern.
        input_->MoveTo({1, 1});
        MutterScreenCast cast;
        bool shows = false;
        for (int tries = 0; tries < 10 && !shows; ++tries) {
            ASSERT_TRUE(input_->Key(0xff1b)) << input_->Error();
            shows = PumpUntil(
                cast,
                [&] {
                    PixelBuffer corner(1, 1);
                    cast.Read({5, 5, 6, 6}, corner, 0, 0);
                    return corner.at(0, 0) == PatternPixel(5, 5, false);
                },
                2s);
        }
        ASSERT_TRUE(shows) << "gnome-shell never showed the test pattern: " << cast.Reason();
        // Its animation out of the overview has ended once the whole pattern shows.
        std::string first;
        int wrong = 0;
        ASSERT_TRUE(PumpUntil(
            cast,
            [&] {
                PixelBuffer all(kScreen.Width(), kScreen.Height());
                cast.Read(kScreen, all, 0, 0);
                wrong = PatternMismatches(all, kScreen, 0, 0, kScreen, false, 0, first);
                return wrong == 0;
            },
            20s))
            << wrong << " pixels differ from the pattern, first " << first;
    }
    static void TearDownTestSuite() {
        delete pattern_;
        delete input_;
    }
    void SetUp() override {
        cast_ = std::make_unique<MutterScreenCast>();
        ASSERT_TRUE(PumpUntil(
            *cast_, [&] { return cast_->Current() != MutterScreenCast::State::Starting; }, 20s));
        ASSERT_EQ(cast_->Current(), MutterScreenCast::State::Running) << cast_->Reason();
        ASSERT_TRUE(ShowsPattern()) << "the screen cast never showed the pattern: " << Mismatch();
    }
    // Whether the latest frame shows the pattern as it is now, waiting for it up to 10 seconds.
    bool ShowsPattern() {
        return PumpUntil(
            *cast_,
            [&] {
                PixelBuffer all(kScreen.Width(), kScreen.Height());
                cast_->Read(kScreen, all, 0, 0);
                mismatches_ = PatternMismatches(all, kScreen, 0, 0, kScreen, pattern_->Inverted(), 0, firstMismatch_);
                return mismatches_ == 0;
            },
            10s);
    }
    std::string Mismatch() const { return std::to_string(mismatches_) + " pixels differ, first " + firstMismatch_; }

    static MutterInput* input_;
    static PatternWindow* pattern_;
    std::unique_ptr<MutterScreenCast> cast_;
    int mismatches_ = 0;
    std::string firstMismatch_;
};
MutterInput* MutterSource::input_ = nullptr;
PatternWindow* MutterSource::pattern_ = nullptr;

TEST_F(MutterSource, ThePointerIsKnownAnywhereOnTheMonitor) {
    for (TPoint at : {TPoint{400, 300}, TPoint{0, 0}, TPoint{799, 599}, TPoint{123, 457}, TPoint{798, 1}}) {
        ASSERT_TRUE(input_->MoveTo(at)) << input_->Error();
        EXPECT_TRUE(PumpUntil(
            *cast_, [&] { return cast_->Pointer() == at; }, 5s))
            << "pointer moved to " << at.x << "," << at.y << "; reported "
            << (cast_->Pointer() ? std::to_string(cast_->Pointer()->x) + "," + std::to_string(cast_->Pointer()->y)
                                 : std::string("nothing"));
    }
}

TEST_F(MutterSource, ReadsArePixelExactClippedAndBlackOffTheMonitor) {
    // The pointer sits over what is read: the cursor must not be in the picture.
    ASSERT_TRUE(input_->MoveTo({400, 300}));
    ASSERT_TRUE(PumpUntil(
        *cast_,
        [&] {
            return cast_->Pointer() == TPoint{400, 300};
        },
        5s));
    struct Case {
        const char* what;
        TRect src;
        TSize dst;
        TPoint at;
    };
    const Case cases[] = {
        {"the probe's square under the pointer", {368, 268, 433, 333}, {65, 65}, {0, 0}},
        {"over the top-left corner", {-32, -32, 33, 33}, {65, 65}, {0, 0}},
        {"over the bottom-right corner", {767, 567, 832, 632}, {65, 65}, {0, 0}},
        {"one pixel, the last", {799, 599, 800, 600}, {1, 1}, {0, 0}},
        {"into the middle of a larger picture", {100, 200, 140, 230}, {60, 50}, {10, 15}},
        {"hanging off the picture's right and bottom", {500, 400, 565, 465}, {40, 30}, {5, 3}},
        {"wholly off the monitor", {-200, -200, -100, -100}, {20, 20}, {0, 0}},
    };
    for (const Case& c : cases) {
        const std::uint32_t fill = 0x123456;
        PixelBuffer dst(c.dst.cx, c.dst.cy, fill);
        cast_->Read(c.src, dst, c.at.x, c.at.y);
        std::string first;
        EXPECT_EQ(PatternMismatches(dst, c.src, c.at.x, c.at.y, kScreen, pattern_->Inverted(), fill, first), 0)
            << c.what << ": " << first;
    }
}

TEST_F(MutterSource, TheFrozenPictureStaysAsItWasWhileTheScreenChanges) {
    const std::shared_ptr<const PixelBuffer> frozen = cast_->Frozen();
    ASSERT_TRUE(frozen);
    ASSERT_EQ(frozen->width, kScreen.Width());
    ASSERT_EQ(frozen->height, kScreen.Height());
    const bool before = pattern_->Inverted();
    std::string first;
    EXPECT_EQ(PatternMismatches(*frozen, kScreen, 0, 0, kScreen, before, 0, first), 0) << first;

    ASSERT_TRUE(pattern_->Swap());
    ASSERT_TRUE(ShowsPattern()) << "the swapped pattern never came: " << Mismatch();
    EXPECT_EQ(PatternMismatches(*frozen, kScreen, 0, 0, kScreen, before, 0, first), 0)
        << "the frozen picture changed: " << first;
    const auto now = cast_->Frozen();
    ASSERT_TRUE(now);
    EXPECT_EQ(PatternMismatches(*now, kScreen, 0, 0, kScreen, !before, 0, first), 0) << first;
}

TEST_F(MutterSource, AStillScreenSendsNothingAndAMoveWakesItUp) {
    int changes = 0;
    cast_->onChange = [&] { ++changes; };
    // Whatever was still on its way has come once a whole second passes without a change.
    for (int settled = changes;; settled = changes) {
        PumpUntil(
            *cast_, [] { return false; }, 1s);
        if (changes == settled) break;
    }
    const int still = changes;
    PumpUntil(
        *cast_, [] { return false; }, 2s);
    EXPECT_EQ(changes, still) << "buffers came while nothing changed";
    ASSERT_TRUE(input_->MoveTo({222, 111}));
    EXPECT_TRUE(PumpUntil(
        *cast_, [&] { return changes > still; }, 5s))
        << "a pointer move brought nothing";
}

// A source may go at any step of its start, with calls to mutter still out.
TEST(MutterSourceEnd, GoingAwayWhileStartingIsSafe) {
    for (const auto after : {0ms, 1ms, 5ms, 20ms, 50ms, 200ms}) {
        auto cast = std::make_unique<MutterScreenCast>();
        PumpUntil(
            *cast, [] { return false; }, after);
        cast.reset();
    }
}

TEST(MutterSourceFaults, WithoutMutterOnTheBusTheRouteSaysWhy) {
    struct Case {
        const char* what;
        std::string address;
        const char* reason;
    };
    const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_TRUE(system);
    const Case cases[] = {
        {"no bus", "", "no session bus"},
        {"a bus that is not there", "unix:path=/nonexistent/bus", "cannot connect"},
        {"a bus without mutter", system, "not on the session bus"},
    };
    for (const Case& c : cases) {
        MutterScreenCast cast(c.address);
        PumpUntil(
            cast, [&] { return cast.Current() != MutterScreenCast::State::Starting; }, 10s);
        EXPECT_EQ(cast.Current(), MutterScreenCast::State::Failed) << c.what;
        EXPECT_NE(cast.Reason().find(c.reason), std::string::npos) << c.what << ": " << cast.Reason();
        EXPECT_FALSE(cast.Pointer()) << c.what;
        EXPECT_FALSE(cast.Frozen()) << c.what;
    }
}

}  // namespace
