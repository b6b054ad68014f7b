/*
 * Writes a 0x00RRGGBB picture as a BMP file, either piece by piece to a sink or whole into a
 * vector. WriteBmp builds the headers and colour table in one buffer and passes it to the sink. It
 * then converts rows into a reused chunk of about a megabyte, last picture row first, and flushes
 * each full chunk. WriteRow packs one row at the chosen depth, and at 8 bits or fewer the
 * Quantizer maps each pixel to a table index.
 */
#include "platform/bmp/BmpWriter.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace plat {

namespace {

// Little-endian; writes only the low 16 bits of v.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = v & 0xFF;
    out[at + 1] = (v >> 8) & 0xFF;
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// Index of the palette entry closest to px (squared RGB distance, the first of equals).
class Quantizer {
public:
    explicit Quantizer(const std::vector<std::uint32_t>& palette) : palette_(palette) {}

    // The first lookup of a colour stores 0 and the search overwrites it, so an empty palette
    // gives index 0. Because the test is strict, the first of equally near entries wins.
    std::uint32_t Index(std::uint32_t px) {
        auto [it, fresh] = cache_.try_emplace(px, 0);
        if (!fresh) return it->second;
        std::int64_t best = INT64_MAX;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            std::int64_t d = Distance(px, palette_[i]);
            if (d < best) {
                best = d;
                it->second = static_cast<std::uint32_t>(i);
            }
        }
        return it->second;
    }

private:
    // The top byte is ignored; the largest sum is 3 × 255² = 195075.
    static std::int64_t Distance(std::uint32_t a, std::uint32_t b) {
        std::int64_t sum = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            std::int64_t d = static_cast<std::int64_t>((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
            sum += d * d;
        }
        return sum;
    }

    // A reference, so the quantizer must not outlive the table passed to it.
    const std::vector<std::uint32_t>& palette_;
    std::unordered_map<std::uint32_t, std::uint32_t> cache_;
};

// Rows are padded to whole 4-byte words: width 3 at 4 bits is 12 bits, so (12 + 31) / 32 × 4 = 4
// bytes.
std::size_t Stride(std::size_t w, int bpp) { return (w * bpp + 31) / 32 * 4; }
std::uint32_t TableSize(int bpp) { return bpp <= 8 ? 1u << bpp : 0; }

void WriteRow(const std::uint32_t* row, std::size_t w, int bpp, Quantizer& quantizer, std::uint8_t* dst) {
    switch (bpp) {
        case 32:  // the fourth byte stays 0
        case 24: {
            const std::size_t step = static_cast<std::size_t>(bpp / 8);
            for (std::size_t x = 0; x < w; ++x, dst += step) {
                const std::uint32_t p = row[x];
                dst[0] = p & 0xFF;
                dst[1] = (p >> 8) & 0xFF;
                dst[2] = (p >> 16) & 0xFF;
            }
            break;
        }
        case 16:
            for (std::size_t x = 0; x < w; ++x, dst += 2) {
                const std::uint32_t p = row[x];
                // Keeps the top five bits of each channel: 0x00FF0000 becomes 0x7C00.
                const std::uint32_t v = ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
                dst[0] = v & 0xFF;
                dst[1] = (v >> 8) & 0xFF;
            }
            break;
        default:
            // Palette indices, the leftmost pixel in the highest bits of its byte.
            for (std::size_t x = 0; x < w; ++x) {
                // At 4 bits, x = 1 gives bit 4 and a shift of 8 − 4 − 4 = 0, the low nibble. This
                // relies on the row having been zeroed, since bits are OR-ed in.
                const std::size_t bit = x * bpp;
                dst[bit / 8] |= static_cast<std::uint8_t>(quantizer.Index(row[x]) << (8 - bpp - bit % 8));
            }
    }
}

}  // namespace

int BmpDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24: return bitsPerPixel;
        default: return 32;
    }
}

void WriteBmp(const PixelBuffer& picture, int bitsPerPixel, const std::vector<std::uint32_t>& palette,
              const ByteSink& sink) {
    if (picture.Empty()) return;
    const int bpp = BmpDepth(bitsPerPixel);
    const std::uint32_t colors = TableSize(bpp);
    std::vector<std::uint32_t> table = palette;
    // Entries past 2^bpp are dropped, which keeps every index below the table size; missing
    // entries are black.
    table.resize(colors, 0);

    const std::size_t w = picture.width, h = picture.height;
    const std::size_t stride = Stride(w, bpp);
    // The 14 + 40 header bytes, then 4 bytes per colour: 8 bits give 54 + 1024 = 1078.
    const std::size_t offset = 54 + 4 * colors;
    std::vector<std::uint8_t> head(offset, 0);
    head[0] = 'B';
    head[1] = 'M';
    Put32(head, 2, static_cast<std::uint32_t>(offset + stride * h));
    Put32(head, 10, static_cast<std::uint32_t>(offset));
    Put32(head, 14, 40);
    Put32(head, 18, static_cast<std::uint32_t>(w));
    // A positive height marks the rows as bottom-up.
    Put32(head, 22, static_cast<std::uint32_t>(h));
    Put16(head, 26, 1);
    Put16(head, 28, static_cast<std::uint32_t>(bpp));
    Put32(head, 34, static_cast<std::uint32_t>(stride * h));
    Put32(head, 46, colors);
    for (std::uint32_t i = 0; i < colors; ++i) {
        head[54 + 4 * i] = table[i] & 0xFF;
        head[55 + 4 * i] = (table[i] >> 8) & 0xFF;
        head[56 + 4 * i] = (table[i] >> 16) & 0xFF;
    }
    sink(head.data(), head.size());

    // A stride of 4000 gives 262 rows per chunk; a row longer than a megabyte still makes a chunk
    // of one row.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (std::size_t{1} << 20) / stride);
    std::vector<std::uint8_t> chunk(std::min(rowsPerChunk, h) * stride);
    Quantizer quantizer(table);
    std::size_t filled = 0;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* dst = &chunk[filled * stride];
        std::fill(dst, dst + stride, 0);
        // File row y holds picture row h − 1 − y.
        WriteRow(&picture.pixels[(h - 1 - y) * w], w, bpp, quantizer, dst);
        if (++filled == rowsPerChunk || y + 1 == h) {
            sink(chunk.data(), filled * stride);
            filled = 0;
        }
    }
}

std::vector<std::uint8_t> BmpFile(const PixelBuffer& picture, int bitsPerPixel,
                                  const std::vector<std::uint32_t>& palette) {
    std::vector<std::uint8_t> out;
    if (picture.Empty()) return out;
    const int bpp = BmpDepth(bitsPerPixel);
    out.reserve(54 + 4 * TableSize(bpp) + Stride(picture.width, bpp) * picture.height);
    // bpp is already resolved, and BmpDepth returns its own outputs unchanged, so the reserved
    // size matches.
    WriteBmp(picture, bpp, palette,
             [&out](const std::uint8_t* bytes, std::size_t size) { out.insert(out.end(), bytes, bytes + size); });
    return out;
}

}  // namespace plat
