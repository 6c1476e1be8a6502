/*
 * Composites premultiplied 32-bit pixels, alpha in the top byte, onto rows reached through
 * PixelRows' bits and stride. layOver lays a tightly packed picture over the top-left corner, and
 * coverWith washes every pixel with one colour.
 */
#include "draw/PixelBlend.h"

#include <algorithm>

namespace draw {
namespace {

// One premultiplied pixel over another.
uint32_t over(uint32_t s, uint32_t d) noexcept {
    const uint32_t keep = 255 - (s >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Every channel, alpha included, is the source plus the destination scaled by 255 minus
        // the source alpha, rounded. At source alpha 128, a destination channel of 200 adds (200 x
        // 127 + 127) / 255 = 100.
        const uint32_t c = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * keep + 127) / 255;
        out |= std::min<uint32_t>(c, 255) << shift;
    }
    return out;
}

uint32_t* row(PixelRows rows, int y) noexcept {
    return reinterpret_cast<uint32_t*>(rows.bits + static_cast<std::ptrdiff_t>(y) * rows.stride);
}

} // namespace

bool layOver(PixelRows rows, std::span<const uint32_t> picture, int w, int h) noexcept {
    if (!rows.bits || w <= 0 || h <= 0 || w > rows.width || h > rows.height ||
        picture.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        return false;
    for (int y = 0; y < h; ++y) {
        uint32_t* d = row(rows, y);
        const uint32_t* s = picture.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t cover = s[x] >> 24;
            if (cover == 255) d[x] = s[x];
            else if (cover != 0) d[x] = over(s[x], d[x]);
        }
    }
    return true;
}

void coverWith(PixelRows rows, uint32_t rgb, int alpha) noexcept {
    if (!rows.bits || alpha <= 0) return;
    const uint32_t a = static_cast<uint32_t>(std::min(alpha, 255));
    uint32_t s = a << 24;
    // Premultiplies once: a channel of 255 at alpha 128 becomes (255 x 128 + 127) / 255 = 128.
    for (int shift = 0; shift < 24; shift += 8) s |= (((rgb >> shift) & 0xFF) * a + 127) / 255 << shift;
    for (int y = 0; y < rows.height; ++y) {
        uint32_t* d = row(rows, y);
        for (int x = 0; x < rows.width; ++x) d[x] = a == 255 ? s : over(s, d[x]);
    }
}

} // namespace draw
