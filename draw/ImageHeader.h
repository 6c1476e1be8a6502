// Reads the pixel size every picture format GDI+ decodes declares, without
// decoding it, so that a picture too large to hold is refused before a decoder
// allocates memory for it. Decoders take a size from places a first glance
// misses (a GIF's frames, a TIFF's pages, the PNG inside an icon, a JPEG frame
// header behind a stray byte), so every one of them is read here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace draw {

struct ImageSize {
    uint32_t width;
    uint32_t height;
};

// Pictures above this many pixels are not decoded (a 10 000 x 10 000 image
// would need 400 MB as a bitmap). 40 megapixels holds any camera photo a host
// is likely to pick.
inline constexpr uint64_t kMaxImagePixels = 40'000'000;

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp, Tiff, Icon, Emf, Wmf };

struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    // False when the format is known but its size could not be read (cut, garbled or out of bounds).
    bool readable = false;
    // The largest frame (for a metafile: its declared frame in device pixels, which says nothing of memory).
    ImageSize size{};
    // Pixels of all frames together: what a decoder that reads every frame may hold at once.
    uint64_t pixels = 0;
};

[[nodiscard]] ImageHeader readImageHeader(std::span<const std::byte> bytes);

// The declared size of the largest frame; nothing for other formats or unreadable headers.
std::optional<ImageSize> declaredImageSize(std::span<const std::byte> bytes);

// False when the picture is of a known format whose size cannot be read, declares a side of zero, or has
// more than kMaxImagePixels in its frames together. Metafiles are drawn at the size they are shown, so
// their declared frame is no measure; unknown formats are left to the decoder's own size check.
bool imageSizeAcceptable(std::span<const std::byte> bytes);

} // namespace draw
