// KDE's screen source on a headless KWin of the test's own (kwin.sh): the pointer as the
// script reports it, pixel-exact reads of the test pattern, the frozen picture, callers that
// are not KWin, the script gone at the end, and KWin refusing a program without its desktop
// entry. The pointer is moved through KWin's fake input.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "PatternWindow.h"
#include "SourcePump.h"
#include "fake-input-client-protocol.h"
#include "platform/wayland/KWinScreenSource.h"

using namespace plat;
using namespace desktops;

namespace {

// All reads are checked against this rectangle: a pixel of a read that falls outside it is
// expected to be black, and SetPrimary below shifts it to test pointer offsets.
const TRect kScreen{0, 0, 800, 600};  // kwin.sh's virtual output

// Moves the real pointer through KWin's fake input protocol on a Wayland connection of its own.
// Ready() is false when there is no display or KWin offers no fake input global of version 3 or
// newer.
class FakeInput {
public:
    FakeInput() {
        display_ = wl_display_connect(nullptr);
        if (!display_) return;
        wl_registry* registry = wl_display_get_registry(display_);
        // The listener is static because the registry keeps its address; the lambdas capture
        // nothing, so the object reaches them through the data pointer, which is this.
        static const wl_registry_listener listener{
            [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
                if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
                    static_cast<FakeInput*>(data)->input_ = static_cast<org_kde_kwin_fake_input*>(
                        wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, 3));
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        // One roundtrip delivers the globals, so input_ is bound, if at all, before the registry
        // is destroyed.
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        // Authenticate is sent once, before any motion.
        if (input_) org_kde_kwin_fake_input_authenticate(input_, "screen source test", "moves the pointer");
    }
    ~FakeInput() {
        if (input_) org_kde_kwin_fake_input_destroy(input_);
        if (display_) wl_display_disconnect(display_);
    }
    bool Ready() const { return input_ != nullptr; }
    // Only call when Ready(). The roundtrip sends the motion and waits until KWin has handled it;
    // false means the connection broke.
    bool MoveTo(TPoint p) {
        org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_int(p.x), wl_fixed_from_int(p.y));
        return wl_display_roundtrip(display_) >= 0;
    }

private:
    wl_display* display_ = nullptr;
    org_kde_kwin_fake_input* input_ = nullptr;
};

// Used only in failure messages; an empty optional prints "nothing".
std::string Describe(std::optional<TPoint> p) {
    return p ? std::to_string(p->x) + "," + std::to_string(p->y) : std::string("nothing");
}

class KWinSource : public ::testing::Test {
protected:
    // One fake input and one pattern window serve the whole suite. The pattern's inverted state
    // carries over from test to test, so checks pass pattern_->Inverted() rather than false.
    static void SetUpTestSuite() {
        input_ = new FakeInput;
        ASSERT_TRUE(input_->Ready()) << "KWin offers no fake input";
        pattern_ = new PatternWindow;
        ASSERT_TRUE(pattern_->Shown()) << "the test pattern never showed";
    }
    // The pattern goes first; deleting it stops its child process.
    static void TearDownTestSuite() {
        delete pattern_;
        delete input_;
    }
    // Each test gets a new source. It must leave Starting within 20 seconds and then be Running;
    // otherwise the reason is shown.
    void SetUp() override {
        source_ = std::make_unique<KWinScreenSource>(kScreen);
        ASSERT_TRUE(PumpUntil(
            *source_, [&] { return source_->Current() != KWinScreenSource::State::Starting; }, 20s));
        ASSERT_EQ(source_->Current(), KWinScreenSource::State::Running) << source_->Reason();
    }
    // Reads src until the read matches the pattern as it is now, up to 10 seconds: a read
    // answers from the latest picture and asks for a newer one.
    int ReadPattern(const TRect& src, PixelBuffer& dst, TPoint at, std::uint32_t fill, std::string& first) {
        // Holds the count of the last try, so a timeout returns the mismatches still seen after 10
        // seconds.
        int wrong = 0;
        PumpUntil(
            *source_,
            [&] {
                // dst is refilled before each try because PatternMismatches expects pixels outside
                // the read to still hold fill. Example: a 40x30 read at (10,15) into 60x50 checks
                // columns 10..49 and rows 15..44 against the pattern, and every other pixel
                // against 0x123456.
                std::fill(dst.pixels.begin(), dst.pixels.end(), fill);
                source_->Read(src, dst, at.x, at.y);
                wrong = PatternMismatches(dst, src, at.x, at.y, kScreen, pattern_->Inverted(), fill, first);
                return wrong == 0;
            },
            10s);
        return wrong;
    }

    static FakeInput* input_;
    static PatternWindow* pattern_;
    std::unique_ptr<KWinScreenSource> source_;
};
FakeInput* KWinSource::input_ = nullptr;
PatternWindow* KWinSource::pattern_ = nullptr;

TEST_F(KWinSource, ThePointerIsKnownAnywhereOnTheOutput) {
    // These are the centre, both corners (799,599 is the last pixel) and a point one row below the
    // top-right corner.
    for (TPoint at : {TPoint{400, 300}, TPoint{0, 0}, TPoint{799, 599}, TPoint{123, 457}, TPoint{798, 1}}) {
        ASSERT_TRUE(input_->MoveTo(at));
        EXPECT_TRUE(PumpUntil(
            *source_, [&] { return source_->Pointer() == at; }, 5s))
            << "pointer moved to " << at.x << "," << at.y << "; reported " << Describe(source_->Pointer());
    }
}

TEST_F(KWinSource, ThePointerIsRelativeToThePrimaryOutput) {
    ASSERT_TRUE(input_->MoveTo({300, 200}));
    ASSERT_TRUE(PumpUntil(
        *source_,
        [&] {
            return source_->Pointer() == TPoint{300, 200};
        },
        5s));
    // With the primary output moved by (100,50), the same pointer at (300,200) must read as
    // (200,150), and it must do so at once, without pumping.
    source_->SetPrimary(kScreen.Offset(100, 50));
    EXPECT_EQ(source_->Pointer(), (TPoint{200, 150})) << Describe(source_->Pointer());
}

TEST_F(KWinSource, ReadsArePixelExactClippedAndBlackOffTheOutput) {
    // (400,300) lies inside the first case's square, 368..432, which is why the pointer is moved
    // there first.
    ASSERT_TRUE(input_->MoveTo({400, 300}));  // the cursor must not be in the picture
    struct Case {
        const char* what;
        TRect src;
        TSize dst;
        TPoint at;
    };
    // Parts of a src with negative coordinates or beyond 800x600 must read black. Where src is
    // larger than dst from at on, as in the last case, only the pixels that fit in dst are
    // compared.
    const Case cases[] = {
        {"the probe's square under the pointer", {368, 268, 433, 333}, {65, 65}, {0, 0}},
        {"over the top-left corner", {-32, -32, 33, 33}, {65, 65}, {0, 0}},
        {"over the bottom-right corner", {767, 567, 832, 632}, {65, 65}, {0, 0}},
        {"one pixel, the last", {799, 599, 800, 600}, {1, 1}, {0, 0}},
        {"into the middle of a larger picture", {100, 200, 140, 230}, {60, 50}, {10, 15}},
        {"hanging off the picture's right and bottom", {500, 400, 565, 465}, {40, 30}, {5, 3}},
    };
    for (const Case& c : cases) {
        PixelBuffer dst(c.dst.cx, c.dst.cy);
        std::string first;
        EXPECT_EQ(ReadPattern(c.src, dst, c.at, 0x123456, first), 0) << c.what << ": " << first;
    }
}

// The same square is read before and after Swap; the second read retries until it sees the
// inverted pattern, because a read first answers from the older picture.
TEST_F(KWinSource, ReadsFollowTheScreen) {
    const TRect square{200, 100, 265, 165};
    PixelBuffer dst(65, 65);
    std::string first;
    ASSERT_EQ(ReadPattern(square, dst, {0, 0}, 0, first), 0) << first;
    ASSERT_TRUE(pattern_->Swap());
    EXPECT_EQ(ReadPattern(square, dst, {0, 0}, 0, first), 0) << "after the swap: " << first;
}

TEST_F(KWinSource, TheSquareAroundThePointerIsReadyBeforeTheProbeReads) {
    // Asks the source to keep a 65x65 square around the pointer. The list includes a one-pixel
    // move and a point whose square reaches past the output's left and bottom edges, where black
    // is expected.
    source_->Follow({65, 65});
    for (TPoint at : {TPoint{100, 100}, TPoint{101, 100}, TPoint{600, 420}, TPoint{5, 590}}) {
        ASSERT_TRUE(input_->MoveTo(at));
        ASSERT_TRUE(PumpUntil(
            *source_, [&] { return source_->Pointer() == at; }, 5s));
        // Centred on the pointer: x-32 to x+33 is 65 pixels wide, with the pointer at index 32.
        const TRect square{at.x - 32, at.y - 32, at.x + 33, at.y + 33};
        EXPECT_TRUE(PumpUntil(
            *source_, [&] { return source_->Holds(square); }, 2s))
            << "no picture around " << at.x << "," << at.y;
        PixelBuffer dst(65, 65);
        source_->Read(square, dst, 0, 0);
        std::string first;
        EXPECT_EQ(PatternMismatches(dst, square, 0, 0, kScreen, pattern_->Inverted(), 0, first), 0)
            << "around " << at.x << "," << at.y << ": " << first;
    }
}

// The screenshots asked of KWin on the session bus, as a bus monitor sees them.
class CaptureCounter {
public:
    // Opens a bus connection of its own and turns it into a monitor with one match rule, so
    // onMessage sees every CaptureArea call. Monitoring() is true only once BecomeMonitor has
    // answered.
    CaptureCounter() {
        std::string error;
        link_ = DBusLink::Open(DBusLink::SessionBusAddress(), error);
        if (!link_) return;
        link_->onMessage = [this](DBusMessage* m) {
            if (dbus_message_is_method_call(m, "org.kde.KWin.ScreenShot2", "CaptureArea")) ++count_;
            return true;  // a monitor sends nothing
        };
        dbus::Message call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                        "org.freedesktop.DBus.Monitoring", "BecomeMonitor"));
        const char* rule = "type='method_call',interface='org.kde.KWin.ScreenShot2',member='CaptureArea'";
        const char** rules = &rule;
        const dbus_uint32_t flags = 0;
        // The rule array is passed as a pointer to its first element plus a count of 1; the flags
        // are 0.
        dbus_message_append_args(call.get(), DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rules, 1, DBUS_TYPE_UINT32, &flags,
                                 DBUS_TYPE_INVALID);
        monitoring_ = Await(*link_, std::move(call), error) != nullptr;
    }
    bool Monitoring() const { return monitoring_; }
    // Dispatches first, so the count includes calls that have arrived since the last look.
    int Count() {
        link_->Dispatch();
        return count_;
    }

private:
    std::unique_ptr<DBusLink> link_;
    bool monitoring_ = false;
    int count_ = 0;
};

TEST_F(KWinSource, EachTickOfTheProbeTakesOnePicture) {
    source_->Follow({65, 65});
    CaptureCounter captures;
    ASSERT_TRUE(captures.Monitoring());
    // The monitor gets a copy of each screenshot's pipe: it reads all the time, so that the
    // copies close and KWin's writes end.
    auto pump = [&](const std::function<bool()>& done, Clock::duration timeout) {
        return PumpUntil(
            *source_,
            [&] {
                captures.Count();
                return done();
            },
            timeout);
    };
    auto square = [](TPoint at) { return TRect{at.x - 32, at.y - 32, at.x + 33, at.y + 33}; };
    // A tick as the program makes it: the pixel under the pointer, then the magnifier's
    // square, which lies in the followed one.
    auto tick = [&](TPoint at) {
        PixelBuffer pixel(1, 1), view(64, 64);
        source_->Read({at.x, at.y, at.x + 1, at.y + 1}, pixel, 0, 0);
        source_->Read({at.x - 32, at.y - 32, at.x + 32, at.y + 32}, view, 0, 0);
    };
    struct Case {
        const char* what;
        TPoint from, to;
    };
    const Case cases[] = {
        {"the pointer still, its picture older than a tick", {300, 300}, {300, 300}},
        {"the pointer just moved, its picture on the way", {300, 300}, {420, 250}},
    };
    // The still case pumps past kFresh so the picture is older than a tick; the moved case ticks
    // before KWin can answer. Either way exactly one capture is expected.
    for (const Case& c : cases) {
        ASSERT_TRUE(input_->MoveTo(c.from));
        ASSERT_TRUE(pump([&] { return source_->Pointer() == c.from && source_->Holds(square(c.from)); }, 5s)) << c.what;
        // Taken after the first picture is held, so the captures made before the tick are not
        // counted.
        const int before = captures.Count();
        if (c.from == c.to) {
            pump([] { return false; }, KWinScreenSource::kFresh + 10ms);
        } else {
            // The tick comes as soon as the move is known, before KWin can have answered.
            ASSERT_TRUE(input_->MoveTo(c.to));
            ASSERT_TRUE(PumpUntil(
                *source_, [&] { return source_->Pointer() == c.to; }, 5s));
        }
        tick(c.to);
        EXPECT_TRUE(pump([&] { return source_->Holds(square(c.to)); }, 5s)) << c.what;
        // A second picture would have been asked for at once when the first came.
        EXPECT_FALSE(pump([&] { return captures.Count() > before + 1; }, 500ms))
            << c.what << ": " << captures.Count() - before << " pictures";
        EXPECT_EQ(captures.Count(), before + 1) << c.what;
    }
}

TEST_F(KWinSource, TheFrozenPictureIsTheWholePrimaryOutput) {
    std::shared_ptr<const PixelBuffer> frozen;
    std::string why;
    bool done = false;
    // The callback receives the shared picture, or null together with why.
    source_->Freeze([&](std::shared_ptr<const PixelBuffer> p, const std::string& e) {
        frozen = std::move(p);
        why = e;
        done = true;
    });
    ASSERT_TRUE(PumpUntil(
        *source_, [&] { return done; }, 10s));
    ASSERT_TRUE(frozen) << why;
    ASSERT_EQ(frozen->width, kScreen.Width());
    ASSERT_EQ(frozen->height, kScreen.Height());
    std::string first;
    // The whole 800x600 frozen picture must match the pattern, pixel for pixel.
    EXPECT_EQ(PatternMismatches(*frozen, kScreen, 0, 0, kScreen, pattern_->Inverted(), 0, first), 0) << first;
}

TEST_F(KWinSource, OnlyKWinMayReportThePointer) {
    ASSERT_TRUE(input_->MoveTo({50, 60}));
    ASSERT_TRUE(PumpUntil(
        *source_,
        [&] {
            return source_->Pointer() == TPoint{50, 60};
        },
        5s));
    std::string error;
    // A second connection calls Moved at the script's path on the source's bus name, as KWin's
    // script would, but from a different sender.
    auto other = DBusLink::Open(DBusLink::SessionBusAddress(), error);
    ASSERT_TRUE(other) << error;
    dbus::Message call(dbus_message_new_method_call(source_->BusName().c_str(), KWinPointerScript::kPath,
                                                    KWinPointerScript::kInterface, "Moved"));
    const dbus_int32_t x = 700, y = 500;
    dbus_message_append_args(call.get(), DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
    bool answered = false;
    other->Call(std::move(call), 5s, [&](DBusMessage* reply, const std::string& e) {
        answered = true;
        // A reply sets "accepted", so the AccessDenied check fails with that word in its message.
        error = reply ? "accepted" : e;
    });
    // Both ends turn in the same wait: the source answers, the other hears it.
    plat::PollWait wait;
    wait.Watch(other->Fd(), POLLIN);
    // PumpUntil turns only the source; the done lambda dispatches the other connection so that its
    // answer arrives.
    PumpUntil(
        *source_,
        [&] {
            other->Dispatch();
            return answered;
        },
        5s);
    EXPECT_NE(error.find("AccessDenied"), std::string::npos) << error;
    // The refused report must not have changed the pointer.
    EXPECT_EQ(source_->Pointer(), (TPoint{50, 60})) << Describe(source_->Pointer());
}

// Asks KWin's scripting service whether name is loaded; no reply, or a reply that is not a
// boolean, counts as not loaded.
bool ScriptLoaded(const std::string& name) {
    std::string error;
    auto link = DBusLink::Open(DBusLink::SessionBusAddress(), error);
    dbus::Message call(
        dbus_message_new_method_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded"));
    const char* p = name.c_str();
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &p, DBUS_TYPE_INVALID);
    dbus::Message reply = Await(*link, std::move(call), error);
    dbus_bool_t loaded = FALSE;
    return reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &loaded, DBUS_TYPE_INVALID) &&
           loaded;
}

TEST_F(KWinSource, TheScriptAndItsFileAreGoneAtTheEnd) {
    // The name is read before the source is destroyed, since it cannot be asked for afterwards.
    const std::string name = source_->ScriptName();
    EXPECT_TRUE(ScriptLoaded(name));
    source_.reset();
    // The unload was sent before the connection closed; KWin handles it in its own time.
    const auto until = Clock::now() + 5s;
    // Polls for up to 5 seconds; each ScriptLoaded call waits for KWin's answer.
    while (ScriptLoaded(name) && Clock::now() < until) {
    }
    EXPECT_FALSE(ScriptLoaded(name));
    // No .js file may remain in $XDG_RUNTIME_DIR.
    for (const auto& e : std::filesystem::directory_iterator(std::getenv("XDG_RUNTIME_DIR")))
        EXPECT_NE(e.path().extension(), ".js") << e.path() << " was left behind";
}

// A source may go at any step of its start, with calls to KWin still out.
TEST(KWinSourceEnd, GoingAwayWhileStartingIsSafeAndLeavesNoFile) {
    // Each lifetime, from 0 to 200ms, ends the start at a different step; the file check runs only
    // once all six sources are gone.
    for (const auto after : {0ms, 1ms, 5ms, 20ms, 50ms, 200ms}) {
        auto source = std::make_unique<KWinScreenSource>(kScreen);
        PumpUntil(
            *source, [] { return false; }, after);
        source.reset();
    }
    for (const auto& e : std::filesystem::directory_iterator(std::getenv("XDG_RUNTIME_DIR")))
        EXPECT_NE(e.path().extension(), ".js") << e.path() << " was left behind";
}

TEST(KWinSourceFaults, WithoutKWinOnTheBusTheRouteSaysWhy) {
    struct Case {
        const char* what;
        std::string address;
        const char* reason;
    };
    // An empty address must give "no session bus" and an unreachable socket must give "cannot
    // connect"; a failed source reports no pointer.
    const Case cases[] = {
        {"no bus", "", "no session bus"},
        {"a bus that is not there", "unix:path=/nonexistent/bus", "cannot connect"},
    };
    for (const Case& c : cases) {
        KWinScreenSource source(kScreen, c.address);
        PumpUntil(
            source, [&] { return source.Current() != KWinScreenSource::State::Starting; }, 10s);
        EXPECT_EQ(source.Current(), KWinScreenSource::State::Failed) << c.what;
        EXPECT_NE(source.Reason().find(c.reason), std::string::npos) << c.what << ": " << source.Reason();
        EXPECT_FALSE(source.Pointer()) << c.what;
    }
}

// Run without the desktop entry (kwin.sh without --entry).
TEST(KWinWithoutEntry, KWinRefusesThePicturesAndTheRouteNamesTheEntry) {
    KWinScreenSource source(kScreen);
    ASSERT_TRUE(PumpUntil(
        source, [&] { return source.Current() != KWinScreenSource::State::Starting; }, 20s));
    // Without the desktop entry the source must fail, and its reason must name the entry key that
    // grants access.
    EXPECT_EQ(source.Current(), KWinScreenSource::State::Failed);
    EXPECT_NE(source.Reason().find("X-KDE-DBUS-Restricted-Interfaces"), std::string::npos) << source.Reason();
}

}  // namespace
