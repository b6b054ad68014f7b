/*
 * Tests for TBitmap and TPicture: how sizing fills and keeps pixels, how copies share one pixel
 * buffer until one is written, how changes reach an observer, how ToBmp lays out BMP bytes at each
 * desktop depth, and how TPicture::SaveToFile behaves when it succeeds and when it fails. Each
 * test first makes a virtual desktop current through DesktopAt, since a bitmap's depth and palette
 * follow that desktop, as the 24-bit case shows. ExpectHeaders checks the 54 header bytes common
 * to every BMP case. Saving tests write into a TempFolder and make the desktop's bitmaps or file
 * layer fail on demand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/virtual/VirtualDesktop.h"
#include "support/ChangeCounter.h"
#include "support/TestFiles.h"
#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"
#include "toolkit/TBitmap.h"
#include "toolkit/TPicture.h"

using namespace vcl;
namespace fs = std::filesystem;
using testing_support::TempFolder;

namespace {

// The value of a fresh pixel, as 0xRRGGBB: the BMP cases show 0xFF0000 as red, written to the file
// as B, G, R.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Little-endian reads: the byte at `at` is the low one, so bytes 0x36 0x00 read as 54; U32 joins
// two such halves, low half first.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream truncates any existing file and is flushed and closed at the end of the
// statement.
void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A desktop of the given depth made current for the test's lifetime.
class DesktopAt {
public:
    // Only one desktop is current at a time: the constructor installs this one and the destructor
    // clears it, so two DesktopAt objects must not overlap. The screen is 64x48, so (63, 47) is
    // its last pixel.
    explicit DesktopAt(int bpp) : desktop_(Depth(bpp)) { SetDesktop(&desktop_); }
    ~DesktopAt() { SetDesktop(nullptr); }
    plat::VirtualDesktop& operator*() { return desktop_; }
    plat::VirtualDesktop* operator->() { return &desktop_; }

private:
    static plat::VirtualDesktop::Config Depth(int bpp) {
        plat::VirtualDesktop::Config c;
        c.width = 64;
        c.height = 48;
        c.bitsPerPixel = bpp;
        return c;
    }

    plat::VirtualDesktop desktop_;
};

// The 3x2 picture of the BMP cases: top row red, green, blue; bottom row 0x123456, white, black.
TBitmap ThreeByTwo() {
    TBitmap b;
    b.SetWidth(3);
    b.SetHeight(2);
    b.MutablePixels().pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    return b;
}

// Checks the 14-byte file header and the 40-byte info header. At 2 is the file size, which must
// equal offset + stride * h (for the 24-bit 3x2 case, 54 + 12 * 2 = 78); at 10 the pixel offset;
// at 18 and 22 width and a positive height; at 26 one plane; at 28 the depth; at 30 no
// compression; at 34 the pixel bytes; at 46 the colours used. Every other field must be zero.
void ExpectHeaders(const std::vector<std::uint8_t>& bmp, int w, int h, int bpp, std::uint32_t offset,
                   std::uint32_t stride, std::uint32_t colors) {
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 2), offset + stride * h);
    EXPECT_EQ(U16(bmp, 6), 0u);
    EXPECT_EQ(U16(bmp, 8), 0u);
    EXPECT_EQ(U32(bmp, 10), offset);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), static_cast<std::uint32_t>(w));
    EXPECT_EQ(U32(bmp, 22), static_cast<std::uint32_t>(h));
    EXPECT_EQ(U16(bmp, 26), 1u);
    EXPECT_EQ(U16(bmp, 28), static_cast<std::uint32_t>(bpp));
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 34), stride * h);
    EXPECT_EQ(U32(bmp, 38), 0u);
    EXPECT_EQ(U32(bmp, 42), 0u);
    EXPECT_EQ(U32(bmp, 46), colors);
    EXPECT_EQ(U32(bmp, 50), 0u);
}

}  // namespace

TEST(Bitmap, SizingMakesWhitePixelsAndKeepsTheOldContentTopLeft) {
    DesktopAt desktop(24);
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    b.SetWidth(3);
    EXPECT_TRUE(b.Empty());
    b.SetHeight(2);
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.BitsPerPixel(), 24);
    EXPECT_EQ(std::vector<std::uint32_t>(b.Pixels().pixels.begin(), b.Pixels().pixels.end()),
              std::vector<std::uint32_t>(6, kWhite));

    // After growing to 4x3 the old 3x2 content stays top-left, so (1, 1) keeps its colour.
    // Shrinking to 2x2 then keeps only the top-left square, which gives row-major {white, white,
    // white, 0x123456}. A negative width empties the bitmap.
    b.MutablePixels().at(1, 1) = 0x123456;
    b.SetSize(4, 3);
    EXPECT_EQ(b.Pixels().at(1, 1), 0x123456u);
    EXPECT_EQ(b.Pixels().at(3, 2), kWhite);
    b.SetSize(2, 2);
    EXPECT_EQ(std::vector<std::uint32_t>(b.Pixels().pixels.begin(), b.Pixels().pixels.end()),
              (std::vector<std::uint32_t>{kWhite, kWhite, kWhite, 0x123456}));
    b.SetSize(-4, 2);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

// A new bitmap's pixels are set only when first needed, so a copy over all of them costs no
// fill first; every road to them still finds white.
TEST(Bitmap, ANewBitmapIsWhiteByEveryRoadUnlessACopyOverwritesItWhole) {
    DesktopAt desktop(32);
    plat::PixelBuffer& wall = desktop->Wallpaper();
    // Each wallpaper pixel gets its own value, x * 3 + y * 1000, so a screen copy taken from the
    // wrong offset would show up.
    for (int y = 0; y < wall.height; ++y)
        for (int x = 0; x < wall.width; ++x) wall.at(x, y) = static_cast<std::uint32_t>(x * 3 + y * 1000);
    auto fresh = [] {
        TBitmap b;
        b.SetSize(600, 400);  // large enough for the direct screen read
        return b;
    };
    const TRect all{0, 0, 600, 400};
    auto screenCopy = [&](TBitmap& b) {
        auto dc = desktop->GetDC();
        TCanvas screen(dc.get());
        b.Canvas().CopyRect(all, screen, all);
    };
    {
        // Each block takes a different road to the pixels of an untouched bitmap: reading through
        // the canvas, serving as a copy source, drawing a line, copying the whole area from the
        // screen, and resizing.
        TBitmap b = fresh();
        EXPECT_EQ(b.Canvas().GetPixel(599, 399), clWhite);
    }
    {
        TBitmap b = fresh(), into;
        into.SetSize(2, 2);
        into.Canvas().CopyRect({0, 0, 2, 2}, b.Canvas(), {598, 398, 600, 400});
        EXPECT_EQ(into.Pixels().at(1, 1), kWhite);
    }
    {
        TBitmap b = fresh();
        // The line sets only row 0 to black. Row 1 still reads white, so the white fill must have
        // happened before the drawing.
        b.Canvas().MoveTo(0, 0);
        b.Canvas().LineTo(10, 0);
        EXPECT_EQ(b.Pixels().at(5, 1), kWhite);
        EXPECT_EQ(b.Pixels().at(5, 0), 0u);
    }
    {
        TBitmap b = fresh();
        // Copied before the screen copy, `shared` keeps the white pixels, so the whole-area copy
        // must still give b a buffer of its own.
        TBitmap shared(b);
        screenCopy(b);
        EXPECT_EQ(b.Pixels().at(63, 47), wall.at(63, 47));
        EXPECT_EQ(b.Pixels().at(64, 48), 0u);  // past the virtual screen: black
        EXPECT_EQ(shared.Pixels().at(63, 47), kWhite);
    }
    {
        TBitmap b = fresh();
        b.SetSize(700, 450);
        EXPECT_EQ(b.Pixels().at(699, 449), kWhite);
        EXPECT_EQ(b.Pixels().at(0, 0), kWhite);
    }
}

TEST(Bitmap, ASizeTheSystemCannotProvideRaisesAndChangesNothing) {
    DesktopAt desktop(32);
    TBitmap b;
    b.SetSize(5, 4);
    b.MutablePixels().at(0, 0) = 0x010203;
    for (const std::string text : {"Not enough storage is available to process this command", ""}) {
        // The desktop refuses new bitmaps with this text. An empty text yields the default
        // message. The refusal stays in force for the rest of the test, so `fresh` sees it too.
        desktop->FailBitmaps(true, text);
        try {
            b.SetSize(4000, 3000);
            ADD_FAILURE() << "no error";
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(e.Message(), text.empty() ? "Out of system resources" : text);
        }
        // The failed resize leaves size and pixels exactly as before.
        EXPECT_EQ(b.Width(), 5);
        EXPECT_EQ(b.Height(), 4);
        EXPECT_EQ(b.Pixels().at(0, 0), 0x010203u);
    }
    // A width alone makes no pixels, so nothing is asked of the system.
    TBitmap fresh;
    EXPECT_NO_THROW(fresh.SetWidth(100));
    EXPECT_THROW(fresh.SetHeight(100), EOutOfResources);
    EXPECT_EQ(fresh.Height(), 0);
}

TEST(Bitmap, CopiesShareThePixelsUntilOneIsDrawnOn) {
    DesktopAt desktop(32);
    TBitmap a;
    a.SetSize(4, 4);
    TBitmap b(a);
    EXPECT_EQ(&a.Pixels(), &b.Pixels());

    b.Canvas().SetPixel(0, 0, clRed);
    EXPECT_NE(&a.Pixels(), &b.Pixels());
    EXPECT_EQ(a.Pixels().at(0, 0), kWhite);
    EXPECT_EQ(b.Pixels().at(0, 0), 0xFF0000u);

    // A canvas taken before the copy was made must not draw into the copy.
    TCanvas& canvas = a.Canvas();
    TBitmap c;
    c = a;
    EXPECT_EQ(&a.Pixels(), &c.Pixels());
    canvas.FillRect({0, 0, 4, 4});
    EXPECT_EQ(c.Pixels().at(2, 2), kWhite);
    // The first FillRect uses the default white brush, so only the blue fill further down shows
    // that a and c have parted.
    EXPECT_EQ(a.Pixels().at(2, 2), kWhite) << "the brush is white";
    canvas.Brush.Color = clBlue;
    canvas.FillRect({0, 0, 4, 4});
    EXPECT_EQ(a.Pixels().at(2, 2), 0x0000FFu);
    EXPECT_EQ(c.Pixels().at(2, 2), kWhite);

    // Pixels taken for writing are the bitmap's own as well.
    TBitmap d(c);
    d.MutablePixels().at(3, 3) = 0;
    EXPECT_EQ(c.Pixels().at(3, 3), kWhite);

    // Shared pixels handed out (to the clipboard) stay as they were, like a copy of the bitmap.
    auto handed = c.SharedPixels();
    EXPECT_EQ(handed.get(), &c.Pixels());
    c.Canvas().SetPixel(1, 1, clRed);
    EXPECT_EQ(handed->at(1, 1), kWhite);
    EXPECT_EQ(c.Pixels().at(1, 1), 0xFF0000u);

    // Dropping the original leaves the copy's pixels in place, without a copy.
    auto e = std::make_unique<TBitmap>(c);
    const plat::PixelBuffer* shared = &c.Pixels();
    e.reset();
    EXPECT_EQ(&c.Canvas(), &c.Canvas());
    EXPECT_EQ(&c.Pixels(), shared);
}

TEST(Bitmap, CanvasChangesReachTheBitmapsObserver) {
    DesktopAt desktop(32);
    TBitmap b;
    ChangeCounter counter;
    b.SetObserver(&counter);
    // Expected counts: the first SetSize gives 1, the same size again gives none, the line gives
    // 2, the resize to 4x4 gives 3 with the whole new area, and SetPixel gives 4 with only its 1x1
    // rectangle.
    const int& changes = counter.changes;
    b.SetSize(3, 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(counter.area, (TRect{0, 0, 3, 3}));
    b.SetSize(3, 3);
    EXPECT_EQ(changes, 1) << "the same size is no change";
    b.Canvas().MoveTo(0, 0);
    b.Canvas().LineTo(2, 2);
    EXPECT_EQ(changes, 2);
    b.SetSize(4, 4);  // the canvas follows the new pixels
    EXPECT_EQ(counter.area, (TRect{0, 0, 4, 4}));
    b.Canvas().SetPixel(3, 3, clBlack);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(counter.area, (TRect{3, 3, 4, 4})) << "the canvas's area, passed on";
    EXPECT_EQ(b.Pixels().at(3, 3), 0u);
    // The line from (0, 0) to (2, 2) passed through (1, 1) and survived the resize, since old
    // content stays top-left.
    EXPECT_EQ(b.Pixels().at(1, 1), 0u);
}

// size is the whole file length; stride is the bytes per row rounded up to a multiple of 4.
struct BmpCase {
    int bpp;
    std::size_t size;
    std::uint32_t stride;
    std::vector<std::uint8_t> bottomRow, topRow;  // stride bytes each, padding included
};

TEST(BitmapBmp, TrueColourLayouts) {
    // For 24 bits, 3 pixels take 9 bytes, padded to a stride of 12, giving 54 + 2 * 12 = 78 bytes.
    // Rows are stored bottom first, so the first row holds 0x123456 as 56 34 12. At 32 bits each
    // pixel gets a fourth zero byte. At 16 bits the 6 row bytes are padded to 8, giving 70 bytes,
    // and white becomes 0x7FFF, written FF 7F.
    const BmpCase cases[] = {
        {32,
         78,
         12,
         {0x56, 0x34, 0x12, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0},
         {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}},
        {24,
         78,
         12,
         {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
         {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0}},
        // x rrrrr ggggg bbbbb: 0x123456 is r 2, g 6, b 10 -> 0x08CA.
        {16, 70, 8, {0xCA, 0x08, 0xFF, 0x7F, 0, 0, 0, 0}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bpp);
        DesktopAt desktop(k.bpp);
        const std::vector<std::uint8_t> bmp = ThreeByTwo().ToBmp();
        ASSERT_EQ(bmp.size(), k.size);
        ExpectHeaders(bmp, 3, 2, k.bpp, 54, k.stride, 0);
        EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54, bmp.begin() + 54 + k.stride), k.bottomRow);
        EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54 + k.stride, bmp.end()), k.topRow);
    }
}

TEST(BitmapBmp, PaletteDepthsWriteTheColourTableAndNearestIndicesHighBitsFirst) {
    for (int bpp : {8, 4, 1}) {
        SCOPED_TRACE(bpp);
        DesktopAt desktop(bpp);
        // With 9 pixels per row, the stride (9 * bpp + 31) / 32 * 4 comes out as 12 bytes at 8
        // bits, 8 at 4 bits and 4 at 1 bit, so each depth has padding.
        const int w = 9, h = 2;
        TBitmap b;
        b.SetSize(w, h);
        const std::vector<std::uint32_t> palette = b.Palette();
        const std::size_t colors = std::size_t{1} << bpp;
        ASSERT_FALSE(palette.empty());
        // Table slots past the palette's end are expected to be written as zero. Duplicate colours
        // in the palette are expected under the index of their first occurrence.
        auto entry = [&](std::size_t i) { return i < palette.size() ? palette[i] : 0u; };
        auto firstIndexOf = [&](std::uint32_t px) {
            for (std::size_t i = 0; i < colors; ++i)
                if (entry(i) == px) return i;
            return colors;
        };
        // Every pixel an exact palette colour, walking through the table, bottom row reversed.
        std::vector<std::size_t> expected(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Multiplying by 7 scatters consecutive pixels across the table, e.g. pixel 2
                // takes entry 14 at 8 bits and entry 0 at 1 bit.
                const std::size_t i = (y * w + x) * 7 % std::min(colors, palette.size());
                b.MutablePixels().at(x, y) = palette[i];
                expected[y * w + x] = firstIndexOf(palette[i]);
            }
        const std::vector<std::uint8_t> bmp = b.ToBmp();
        // At 8 bits the table adds 256 * 4 bytes, putting the pixels at 1078.
        const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(colors);
        const std::uint32_t stride = (w * bpp + 31) / 32 * 4;
        ExpectHeaders(bmp, w, h, bpp, offset, stride, static_cast<std::uint32_t>(colors));
        ASSERT_EQ(bmp.size(), offset + stride * h);
        for (std::size_t i = 0; i < colors; ++i) {
            // Each table entry is B, G, R and a zero byte.
            EXPECT_EQ(bmp[54 + 4 * i], entry(i) & 0xFF) << i;
            EXPECT_EQ(bmp[55 + 4 * i], (entry(i) >> 8) & 0xFF) << i;
            EXPECT_EQ(bmp[56 + 4 * i], (entry(i) >> 16) & 0xFF) << i;
            EXPECT_EQ(bmp[57 + 4 * i], 0) << i;
        }
        for (int fileRow = 0; fileRow < h; ++fileRow)
            for (int x = 0; x < w; ++x) {
                // File row 0 is the image's bottom row. Pixels sit high bits first: at 4 bits
                // pixel 0 takes shift 4, the high nibble, and pixel 1 takes shift 0.
                const std::uint8_t byte = bmp[offset + fileRow * stride + x * bpp / 8];
                const int shift = 8 - bpp - (x * bpp) % 8;
                EXPECT_EQ((byte >> shift) & ((1 << bpp) - 1), static_cast<int>(expected[(h - 1 - fileRow) * w + x]))
                    << "row " << fileRow << " x " << x;
            }
    }
}

TEST(BitmapBmp, ColoursOffThePaletteTakeTheNearestEntry) {
    DesktopAt desktop(1);
    TBitmap b;
    b.SetSize(2, 1);
    const auto& palette = b.Palette();
    ASSERT_GE(palette.size(), 2u);
    ASSERT_EQ(palette[0], 0x000000u);
    ASSERT_EQ(palette[1], 0xFFFFFFu);
    b.MutablePixels().pixels = {0x303030, 0xD0D0D0};
    const auto bmp = b.ToBmp();
    // U32 at 10 is the pixel offset, so this is the first pixel byte. 0x303030 maps to black,
    // index 0, and 0xD0D0D0 to white, index 1, which lands in bit 6 as 0x40.
    EXPECT_EQ(bmp[U32(bmp, 10)], 0x40) << "dark -> 0, light -> 1, leftmost in the top bit";
}

TEST(BitmapBmp, NoPixelsNothingToWrite) {
    DesktopAt desktop(32);
    TBitmap b;
    EXPECT_TRUE(b.ToBmp().empty());
    // Zero width with a non-zero height still gives no bytes at all.
    b.SetSize(0, 5);
    EXPECT_TRUE(b.ToBmp().empty());
}

TEST(Picture, AssignSharesThePixelsAndForwardsChanges) {
    DesktopAt desktop(32);
    TPicture picture;
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Graphic(), nullptr);
    ChangeCounter counter;
    picture.SetObserver(&counter);
    const int& changes = counter.changes;
    {
        TBitmap cut = ThreeByTwo();
        // The picture takes the same buffer, not a copy, and keeps it after `cut` is destroyed.
        picture.Assign(cut);
        EXPECT_EQ(&picture.Graphic()->Pixels(), &cut.Pixels());
    }
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(picture.Empty());
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.Bitmap().Pixels().at(2, 0), 0x0000FFu);
    picture.Bitmap().Canvas().SetPixel(1, 0, clBlack);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(counter.area, (TRect{1, 0, 2, 1}));
    picture.Clear();
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(changes, 3);
    // Clear reports an area covering the old picture's place; only that coverage is checked, so
    // the area may be larger.
    EXPECT_EQ(counter.area.Intersect({0, 0, 3, 2}), (TRect{0, 0, 3, 2})) << "the old picture's place";
    EXPECT_TRUE(picture.Bitmap().Empty());
    picture.Bitmap().SetSize(2, 2);  // a bitmap made after the clear is followed too
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(counter.area, (TRect{0, 0, 2, 2}));
}

class PictureSave : public testing::Test {
protected:
    void SetUp() override { picture.Assign(ThreeByTwo()); }

    // desktop is declared first, so it is made before the picture and destroyed after it.
    DesktopAt desktop{24};
    TempFolder folder;
    TPicture picture;
};

// The 500-byte file is replaced by exactly the 78 BMP bytes. Its permissions stay, and no other
// file is left in the folder.
TEST_F(PictureSave, WritesTheBmpBytesAndReplacesAnExistingFileWhole) {
    const fs::path target = folder.path() / "cut.bmp";
    picture.SaveToFile(target.string());
    EXPECT_EQ(ReadFile(target), picture.Graphic()->ToBmp());

    const fs::path old = folder.path() / "old.txt";  // the extension does not matter
    WriteFile(old, std::string(500, 'x'));
    fs::permissions(old, fs::perms(0640));
    picture.SaveToFile(old.string());
    EXPECT_EQ(ReadFile(old), picture.Graphic()->ToBmp());
    EXPECT_EQ(fs::status(old).permissions(), fs::perms(0640));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"cut.bmp", "old.txt"}));
}

TEST_F(PictureSave, NothingWithoutAPictureAndAnErrorButNoFileWithoutPixels) {
    // A picture without a graphic saves without raising and creates no file, as the final listing
    // shows.
    TPicture none;
    none.SaveToFile((folder.path() / "none.bmp").string());

    // An existing file of that name is left as it was, and no temporary stays behind.
    const fs::path kept = folder.path() / "kept.bmp";
    WriteFile(kept, "old");
    // Either dimension at zero leaves no pixels. Saving then raises EInvalidGraphic whether or not
    // the target exists.
    for (const auto& [w, h] : {std::pair{5, 0}, std::pair{0, 4}}) {
        TBitmap flat;
        flat.SetSize(w, h);
        TPicture empty;
        empty.Assign(flat);
        EXPECT_THROW(empty.SaveToFile((folder.path() / "zero.bmp").string()), EInvalidGraphic);
        EXPECT_THROW(empty.SaveToFile(kept.string()), EInvalidGraphic);
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"kept.bmp"});
    EXPECT_EQ(ReadFile(kept), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(PictureSave, AFileThatCannotBeCreatedNamesItsFullPathAndTheReason) {
    const fs::path cwd = fs::current_path();
    // Relative names are resolved in the test folder. Restore puts the old working folder back
    // even when the test leaves early.
    fs::current_path(folder.path());
    struct Restore {
        fs::path cwd;
        ~Restore() { fs::current_path(cwd); }
    } restore{cwd};

    const struct {
        std::string given, full, reason;
    } cases[] = {
        {(folder.path() / "missing" / "x.bmp").string(), (folder.path() / "missing" / "x.bmp").string(),
         "No such file or directory"},
        {"missing/./y.bmp", (folder.path() / "missing" / "y.bmp").string(), "No such file or directory"},
        {"cut.bmp/z.bmp", (folder.path() / "cut.bmp" / "z.bmp").string(), "Not a directory"},
    };
    WriteFile(folder.path() / "cut.bmp", "keep");
    for (const auto& k : cases) {
        try {
            picture.SaveToFile(k.given);
            ADD_FAILURE() << k.given << " was saved";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file \"" + k.full + "\". " + k.reason);
        }
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"cut.bmp"});
}

TEST_F(PictureSave, AFolderAsTheTargetIsRefusedAndLeftAsItWas) {
    fs::create_directory(folder.path() / "sub");
    const fs::path target = folder.path() / "sub";
    try {
        picture.SaveToFile(target.string());
        ADD_FAILURE() << "saved over a folder";
    } catch (const EFCreateError& e) {
        // Only the message prefix is fixed, because the reason text for a folder is not checked.
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + target.string() + "\". ", 0), 0u) << e.Message();
    }
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});
}

TEST_F(PictureSave, AFailureOnTheWayKeepsTheOldFileAndLeavesNothingBeside) {
    using plat::FileFault;
    const fs::path target = folder.path() / "cut.bmp";
    const std::string cannot = "Cannot create file \"" + target.string() + "\". ";
    const struct {
        FileFault fault;
        // The file layer fails after `after` bytes. Faults at open or at commit report "Cannot
        // create file" with the reason, while faults during writing report "Stream write error". A
        // system text given for the fault is used with its trailing ". \r\n" removed.
        std::size_t after;  // bytes that reach the file
        std::string systemText, message;
    } cases[] = {
        {FileFault::RefusedAtOpen, 0, "", cannot + "Permission denied"},
        {FileFault::RefusedAtOpen, 0, "Access is denied. \r\n", cannot + "Access is denied"},
        {FileFault::ShortWrite, 40, "", "Stream write error"},  // less than the 78 bytes of the file
        {FileFault::ShortWrite, 54, "", "Stream write error"},  // the headers, not a byte of the rows
        {FileFault::NoSpace, 0, "", "Stream write error"},
        {FileFault::RefusedAtWrite, 0, "", "Stream write error"},
        {FileFault::RefusedAtCommit, 100, "", cannot + "Permission denied"},
    };
    const std::string previous = "the previous cut-out";
    WriteFile(target, previous);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + " after " + std::to_string(c.after));
        desktop->Files().Fail(c.fault, c.after, c.systemText);
        try {
            picture.SaveToFile(target.string());
            ADD_FAILURE() << "saved";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // Whatever the fault, the target still holds the old text and nothing else sits beside it.
        EXPECT_EQ(ReadFile(target), std::vector<std::uint8_t>(previous.begin(), previous.end()));
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"cut.bmp"});
    }
    desktop->Files().Fail(FileFault::None);
    picture.SaveToFile(target.string());
    EXPECT_EQ(ReadFile(target), picture.Graphic()->ToBmp()) << "the faults are gone";
}

TEST_F(PictureSave, NoWorkingCopyForWritingRaisesAndKeepsTheOldFile) {
    const fs::path target = folder.path() / "cut.bmp";
    WriteFile(target, "old");
    (*desktop).FailBitmaps(true, "");
    EXPECT_THROW(picture.SaveToFile(target.string()), EOutOfResources);
    EXPECT_EQ(ReadFile(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"cut.bmp"});
}
