// Blending straight into 32-bit pixel rows: what a translucent fill or a drawn picture does to the pixels
// under it, for the surfaces the skin engine makes itself, without a round of GDI+ per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace draw {

// Top-down rows of premultiplied 0xAARRGGBB pixels (a 32-bit DIB section's memory).
struct PixelRows {
    std::byte* bits = nullptr;
    int width = 0, height = 0, stride = 0;
};

// Lays a premultiplied w x h picture over the top left of `rows` (source over: what the picture does not
// cover shows through by the share it leaves). False, changing nothing, when the picture is not whole or
// does not fit.
bool layOver(PixelRows rows, std::span<const uint32_t> picture, int w, int h) noexcept;

// Covers all of `rows` with a colour (0x00RRGGBB) at an opacity of 0..255, as a translucent fill does.
void coverWith(PixelRows rows, uint32_t rgb, int alpha) noexcept;

} // namespace draw
