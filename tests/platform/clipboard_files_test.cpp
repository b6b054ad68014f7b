/*
 * Tests for the clipboard's picture files. TransferBudget picks which held files to give up for an
 * incoming one. DecodePng must refuse a header claiming an oversized picture before it allocates
 * for it. PictureFiles makes a picture's PNG and BMP on request and shares each file while a
 * transfer holds it. A made BMP is let go once its linger passes, and the keeper may hold only the
 * PNG and make the BMP from it. File can answer nothing until a file is made, so tests fetch
 * through Made, which asks again until it gets one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <sys/resource.h>

#include "platform/clipboard/PictureEncoding.h"
#include "platform/clipboard/PictureFiles.h"
#include "platform/clipboard/TransferBudget.h"

using namespace plat;
using namespace std::chrono_literals;
using Kind = PictureFiles::Kind;

namespace {

// Builds a deterministic picture from seed, so equal seeds give equal pixels. PngClaiming depends
// on this by comparing against Picture(1, 1, 7). The mask keeps each pixel to 24 bits.
std::shared_ptr<const PixelBuffer> Picture(std::int32_t w, std::int32_t h, std::uint32_t seed) {
    auto p = std::make_shared<PixelBuffer>(w, h);
    for (std::size_t i = 0; i < p->pixels.size(); ++i) p->pixels[i] = (seed * 2654435761u + i * 40503u) & 0xFFFFFF;
    return p;
}

// Asks until the file is there, as a clipboard does while a request waits.
PictureFiles::Bytes Made(PictureFiles& files, Kind kind) {
    // Gives up after ten seconds and returns nullptr, so the caller's ASSERT_TRUE fails instead of
    // the test hanging.
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        if (PictureFiles::Bytes b = files.File(kind)) return b;
        if (std::chrono::steady_clock::now() > until) return nullptr;
        std::this_thread::sleep_for(1ms);
    }
}

// Expected give-ups are listed newest first. With the bound of 100, "the oldest goes" holds
// a40+b30+c20 = 90; adding d50 makes 140, and dropping a leaves 100. In the last case b30 is
// newest, so the total is 40+30 = 70. Adding d50 makes 120, so d goes, and c goes with it even
// though 70+20 would fit.
TEST(TransferBudget, GivesUpTheLeastRecentlyStartedFilesThatDoNotFit) {
    // Each file's cost is its size in bytes. A file is known by its address, so the same vector
    // held by several transfers counts once.
    const std::vector<unsigned char> a(40), b(30), c(20), d(50), big(150);
    using Files = std::vector<TransferBudget::File>;
    const struct {
        const char* what;
        Files held;  // oldest transfer first
        TransferBudget::File incoming;
        Files givenUp;
    } cases[] = {
        {"nothing held", {}, &a, {}},
        {"all fit", {&a, &b}, &c, {}},
        {"shared files count once", {&a, &a, &a, &b, &b}, &c, {}},
        {"one already held costs nothing more", {&a, &b, &c}, &a, {}},
        {"exactly the bound", {&a, &c}, &a, {}},
        {"the oldest goes", {&a, &b, &c}, &d, {&a}},
        {"a file is as recent as its latest transfer", {&a, &b, &c, &a}, &d, {&c, &b}},
        {"one too large for the bound goes alone", {&a, &b}, &big, {&b, &a}},
        {"what stops fitting takes the older ones with it", {&c, &d, &b}, &a, {&d, &c}},
    };
    const TransferBudget budget(100);
    for (const auto& c : cases) EXPECT_EQ(budget.ToGiveUp(c.held, c.incoming), c.givenUp) << c.what;
}

// The PNG of a 1x1 picture, its header then claiming w x h (with the header's checksum made anew).
std::vector<unsigned char> PngClaiming(std::uint32_t w, std::uint32_t h) {
    // Starts from the real encoding of the seed-7 one-pixel picture, so only the claimed size
    // differs from a file that decodes.
    std::vector<unsigned char> file = EncodePng(*Picture(1, 1, 7));
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    put(16, w);  // signature 8, length 4, "IHDR" 4, then width and height
    put(20, h);
    // CRC-32 over the chunk type and the 13 header bytes, offsets 12 to 28. Without a matching
    // checksum the decoder could reject the file for that alone, and the size check would go
    // untested.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= file[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only on a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put(29, ~crc);
    return file;
}

TEST(PictureEncoding, APngClaimingMoreThanABitmapHoldsDecodesToNothingWithoutTakingTheMemory) {
    // Shows that the fixture decodes as it is, so the empty results below come from the claimed
    // size alone.
    EXPECT_EQ(DecodePng(PngClaiming(1, 1)).pixels, Picture(1, 1, 7)->pixels) << "the fixture itself decodes";
    const struct { std::uint32_t w, h; } claims[] = {{32768, 1}, {1, 32768}, {20000, 20000}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& c : claims) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        EXPECT_TRUE(DecodePng(PngClaiming(c.w, c.h)).pixels.empty()) << c.w << "x" << c.h;
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is the peak resident size in KiB, so this allows at most 64 MiB of new peak
        // per claim.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << c.w << "x" << c.h << ": KiB taken";
    }
}

TEST(PictureFiles, EachFileIsMadeOnceAndSharedWhileItIsHeld) {
    // Files are let go 50 ms after they are made unless a transfer still holds them.
    PictureFiles files(50ms);
    const auto picture = Picture(61, 37, 1);
    files.Set(picture, 24, {});
    const PictureFiles::Bytes png = Made(files, Kind::Png);
    ASSERT_TRUE(png);
    EXPECT_EQ(DecodePng(*png).pixels, picture->pixels);
    PictureFiles::Bytes held = Made(files, Kind::Bmp);
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, EncodeBmp(*picture, 24, {}));
    // The same pointer comes back, showing that the file was not encoded a second time.
    EXPECT_EQ(files.File(Kind::Bmp), held) << "a second request shares the first one's file";

    // Past the linger, the file stays while a transfer holds it, and goes with the last one.
    const std::weak_ptr<const std::vector<unsigned char>> file = held;
    // Goes past the 50 ms linger. Trim must still keep the file, because held refers to it.
    std::this_thread::sleep_for(60ms);
    files.Trim();
    EXPECT_EQ(files.File(Kind::Bmp), held) << "a transfer still holds it";
    std::this_thread::sleep_for(60ms);
    files.Trim();
    // PictureFiles no longer has to own it here; only held keeps it alive, as the next two lines
    // show.
    EXPECT_FALSE(file.expired());
    held.reset();
    EXPECT_TRUE(file.expired()) << "the last transfer ended after the linger";
    const PictureFiles::Bytes again = Made(files, Kind::Bmp);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, EncodeBmp(*picture, 24, {})) << "made anew, the same file";
    // The PNG is not subject to the linger and stays as long as the picture is set.
    EXPECT_EQ(files.File(Kind::Png), png) << "the PNG lives with the picture";
}

TEST(PictureFiles, ANewPictureHasFilesOfItsOwnWhileTransfersKeepTheOldOnes) {
    PictureFiles files(50ms);
    const auto first = Picture(40, 30, 1), second = Picture(30, 40, 2);
    files.Set(first, 32, {});
    const PictureFiles::Bytes oldBmp = Made(files, Kind::Bmp);
    ASSERT_TRUE(oldBmp);
    // Setting a new picture makes its own BMP, while the old picture's vector stays untouched for
    // its transfer.
    files.Set(second, 32, {});
    const PictureFiles::Bytes newBmp = Made(files, Kind::Bmp);
    ASSERT_TRUE(newBmp);
    EXPECT_NE(newBmp, oldBmp);
    EXPECT_EQ(*newBmp, EncodeBmp(*second, 32, {}));
    EXPECT_EQ(*oldBmp, EncodeBmp(*first, 32, {})) << "a transfer of the old picture goes on unchanged";
    files.Clear();
    EXPECT_TRUE(files.Empty());
    EXPECT_EQ(files.File(Kind::Bmp), nullptr);
}

// Each case ends the same way: once the PNG exists, Trim drops the pixels and nothing is pending.
// Then a BMP request decodes the PNG, gives the same BMP as encoding the picture, and starts a
// linger deadline.
TEST(PictureFiles, TheKeeperHoldsThePngAloneAndMakesTheBmpFromIt) {
    const auto picture = Picture(50, 20, 3);
    enum class Way { KeepWithPng, KeepWithoutPng, KeepPngOnly };
    const struct {
        const char* what;
        Way way;
    } cases[] = {{"with its PNG", Way::KeepWithPng},
                 {"before the PNG was done", Way::KeepWithoutPng},
                 {"the program's own files, before a fork", Way::KeepPngOnly}};
    for (const auto& c : cases) {
        PictureFiles files(50ms);
        auto png = std::make_shared<const std::vector<unsigned char>>(EncodePng(*picture));
        if (c.way == Way::KeepPngOnly) {
            files.Set(picture, 32, {});
            // Makes the PNG before returning, since Png() is read at once and Busy() must be
            // false.
            files.KeepPngOnly();
            EXPECT_FALSE(files.Busy()) << c.what << ": no encoder runs across the fork";
            EXPECT_EQ(files.Picture(), nullptr) << c.what;
            ASSERT_TRUE(files.Png()) << c.what;
            EXPECT_EQ(*files.Png(), *png) << c.what;
        } else {
            // With nullptr the keeper encodes the PNG itself, so Made below waits for it.
            files.Keep(picture, c.way == Way::KeepWithPng ? png : nullptr, 32, {});
        }
        ASSERT_TRUE(Made(files, Kind::Png)) << c.what;
        files.Trim();
        EXPECT_EQ(files.Picture(), nullptr) << c.what << ": the pixels go once the PNG is there";
        EXPECT_FALSE(files.NextDeadline()) << c.what;
        const PictureFiles::Bytes bmp = Made(files, Kind::Bmp);
        ASSERT_TRUE(bmp) << c.what;
        EXPECT_EQ(*bmp, EncodeBmp(*picture, 32, {})) << c.what;
        EXPECT_TRUE(files.NextDeadline()) << c.what << ": the BMP is let go after its linger";
    }
}

}  // namespace
