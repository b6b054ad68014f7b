// The saved file and the clipboard write a picture through one BMP writer: the same bytes for
// the same picture at every depth a screen reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/bmp/BmpWriter.h"
#include "platform/clipboard/PictureEncoding.h"
#include "platform/virtual/VirtualDesktop.h"
#include "toolkit/Desktop.h"
#include "toolkit/TBitmap.h"

namespace {

std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

class BmpWriters : public testing::TestWithParam<int> {
protected:
    BmpWriters() : desktop_(Small(GetParam())) { vcl::SetDesktop(&desktop_); }
    ~BmpWriters() override { vcl::SetDesktop(nullptr); }

    static plat::VirtualDesktop::Config Small(int bpp) {
        plat::VirtualDesktop::Config c;
        c.width = 64, c.height = 48, c.bitsPerPixel = bpp;
        return c;
    }

    // An odd width, so rows are padded at every depth; colours on and off any palette.
    static vcl::TBitmap Picture(int w, int h) {
        vcl::TBitmap b;
        b.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.MutablePixels().at(x, y) = (0x10305u * (x + 1) * (y + 3)) & 0xFFFFFF;
        return b;
    }

    plat::VirtualDesktop desktop_;
};

TEST_P(BmpWriters, FileAndClipboardGiveTheSameBytes) {
    const int bpp = GetParam();
    const vcl::TBitmap b = Picture(7, 3);
    const std::vector<std::uint8_t> file = b.ToBmp();
    const std::vector<unsigned char> clipboard = plat::EncodeBmp(b.Pixels(), b.BitsPerPixel(), b.Palette());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(U16(file, 28), static_cast<std::uint32_t>(bpp));
    const std::uint32_t table = bpp <= 8 ? 4u << bpp : 0;
    EXPECT_EQ(file.size(), 54 + table + (7 * bpp + 31) / 32 * 4 * 3);
    EXPECT_EQ(std::vector<std::uint8_t>(clipboard.begin(), clipboard.end()), file);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpWriters, testing::Values(1, 4, 8, 16, 24, 32),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bpp"; });

// 4.8 MB of rows at 32 bits: the sink sees the header, then rows a megabyte at most at a time.
TEST(BmpWriter, RowsGoToTheSinkInPiecesOfAboutAMegabyte) {
    plat::PixelBuffer picture(1000, 1200, 0x123456);
    std::vector<std::uint8_t> streamed;
    std::vector<std::size_t> pieces;
    plat::WriteBmp(picture, 32, {}, [&](const std::uint8_t* bytes, std::size_t size) {
        pieces.push_back(size);
        streamed.insert(streamed.end(), bytes, bytes + size);
    });
    EXPECT_EQ(streamed, plat::BmpFile(picture, 32, {}));
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[0], 54u);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(pieces[i], 262u * 4000) << i;
    EXPECT_EQ(pieces[5], (1200 - 4 * 262) * 4000u);
}

}  // namespace
