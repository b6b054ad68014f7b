// The shared memory of large pictures on a real X server (started by xserver.sh): the capture
// reuses one warm segment of the screen's size from picture to picture, but not while a large
// picture (a whole-screen cut-out) is alive beside it; then its memory goes back.
#include <gtest/gtest.h>

#include <memory>

// First: X11's macros (None, Status ...) would break the platform's names.
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11SharedPixels.h"

using namespace plat;

TEST(SharedPixels, AReleasedScreenSegmentIsKeptUnlessALargePictureLives) {
    std::unique_ptr<X11Platform> p = X11Platform::Open();
    ASSERT_TRUE(p) << "no X display";
    const TSize s = p->PrimaryDisplaySize();
    p->GetDC();  // a screen's worth is what is kept
    X11SharedPixels& shm = X11SharedPixels::Instance();
    auto segmentOf = [&](const PixelBuffer& b) {
        const XShmSegmentInfo* seg = shm.Find(b.pixels.data());
        return seg ? seg->shmid : -1;
    };
    auto screenSized = [&] { return std::make_unique<PixelBuffer>(PixelBuffer::Unfilled(s.cx, s.cy)); };

    auto frozen = screenSized();
    const int first = segmentOf(*frozen);
    ASSERT_NE(first, -1) << "a screen-sized picture lives in shared memory";
    frozen.reset();
    frozen = screenSized();
    EXPECT_EQ(segmentOf(*frozen), first) << "kept and reused";

    const PixelBuffer small(s.cx / 2, s.cy / 2);  // a cut-out of a quarter of the screen
    frozen.reset();
    frozen = screenSized();
    EXPECT_EQ(segmentOf(*frozen), first) << "kept beside a small cut-out";

    const PixelBuffer large(s.cx - 1, s.cy - 1);  // a whole-screen cut-out
    ASSERT_NE(segmentOf(large), -1);
    frozen.reset();
    frozen = screenSized();
    EXPECT_NE(segmentOf(*frozen), first) << "given back, not kept beside a whole-screen cut-out";
}
