/*
 * Dispatches on a file's leading magic bytes to one reader per format. Each reader walks only the
 * header structures and records, through the Frames collector, the largest frame and the summed
 * pixels of all frames in an ImageHeader. Every read is preceded by a has() bounds check, so a cut
 * or garbled file yields readable=false rather than a read past the span. The GIF and TIFF readers
 * stop walking once Frames::over reports the total past kMaxImagePixels. declaredImageSize and
 * imageSizeAcceptable each reparse through readImageHeader, then apply their own rules to the
 * result.
 */
#include "draw/ImageHeader.h"

#include <algorithm>
#include <initializer_list>

namespace draw {
namespace {

using Span = std::span<const std::byte>;

uint32_t byteAt(Span b, size_t at) { return static_cast<uint32_t>(b[at]); }
// Big-endian: bytes 0x01 0x02 read as 0x0102 = 258, while the little-endian helpers read the same
// pair as 0x0201 = 513. None of these checks bounds; callers check with has() first.
uint32_t be16(Span b, size_t at) { return (byteAt(b, at) << 8) | byteAt(b, at + 1); }
uint32_t be32(Span b, size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
uint32_t le16(Span b, size_t at) { return byteAt(b, at) | (byteAt(b, at + 1) << 8); }
uint32_t le32(Span b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Written as n <= size - at rather than at + n <= size, so a huge offset read from the file cannot
// wrap. at is tested first so the subtraction never goes below zero. With a 10-byte span, has(b,
// 8, 2) is true and has(b, 8, 3) is false.
bool has(Span b, size_t at, size_t n) { return at <= b.size() && n <= b.size() - at; }

// Each magic value is compared with the byte as an int, so entries must lie in 0..255. A span
// shorter than the magic is a mismatch, not a read past the end.
bool startsAt(Span b, size_t at, std::initializer_list<int> magic) {
    if (!has(b, at, magic.size())) return false;
    size_t i = at;
    for (int m : magic)
        if (static_cast<int>(b[i++]) != m) return false;
    return true;
}

// Widened to 64 bits before multiplying, since sides are 32-bit: 100000 x 100000 is 10^10, which
// would wrap in 32 bits.
uint64_t area(ImageSize s) { return static_cast<uint64_t>(s.width) * s.height; }

// Collects the frames of one picture.
struct Frames {
    ImageHeader header;
    explicit Frames(ImageFormat format) { header.format = format; }
    void add(uint32_t w, uint32_t h) {
        const ImageSize s{w, h};
        // The size kept is the frame of largest area, and a tie goes to the later frame. pixels
        // sums every frame, so two 4000 x 4000 frames give a size of 4000 x 4000 and 32 000 000
        // pixels.
        if (area(s) >= area(header.size)) header.size = s;
        header.pixels += area(s);
    }
    // Already beyond what may be decoded: reading further frames changes nothing (and would bring in every
    // page of a large file).
    [[nodiscard]] bool over() const { return header.pixels > kMaxImagePixels; }
    // Readers call this on every exit, so whatever was added before a failure stays in size and
    // pixels even when readable is false.
    ImageHeader done(bool readable) {
        header.readable = readable;
        return header;
    }
};

constexpr std::initializer_list<int> kPngMagic{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The size sits at fixed offsets: 8 signature bytes, a 4-byte chunk length, the 'IHDR' type at 12,
// then width at 16 and height at 20, all big-endian; hence 24 bytes are needed. The at parameter
// lets the icon reader parse a PNG embedded at an offset.
ImageHeader png(Span b, size_t at = 0) {
    Frames f(ImageFormat::Png);
    if (!has(b, at, 24) || !startsAt(b, at + 12, {'I', 'H', 'D', 'R'})) return f.done(false);
    f.add(be32(b, at + 16), be32(b, at + 20));
    return f.done(true);
}

// Walks segments from just after SOI until the first frame header, which gives the size. Reaching
// scan data, the end marker or the end of the bytes first leaves the result unreadable.
ImageHeader jpeg(Span b) {
    Frames f(ImageFormat::Jpeg);
    size_t at = 2;
    while (has(b, at, 2)) {
        // Bytes that are no marker are skipped to the next one, as decoders do with a warning.
        if (byteAt(b, at) != 0xFF) {
            ++at;
            continue;
        }
        const uint32_t marker = byteAt(b, at + 1);
        if (marker == 0xFF || marker == 0x00) { // fill byte, or a stuffed byte that is no marker
            ++at;
            continue;
        }
        // SOI, TEM and RST0..RST7 stand alone with no length field, so only the two marker bytes
        // are stepped over.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break; // scan data or the end before any frame header
        if (!has(b, at, 4)) break;
        // The length counts its own two bytes but not the marker, so the next segment starts at at
        // + 2 + length. A value under 2 could not hold its own field and would stall the walk.
        const uint32_t length = be16(b, at + 2);
        if (length < 2) break;
        // Start-of-frame markers are 0xC0..0xCF except DHT (0xC4), JPG (0xC8) and DAC (0xCC),
        // which share that range but carry no frame header.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!has(b, at, 9)) break;
            // After the marker (2 bytes), length (2) and sample precision (1), the frame header
            // holds height at at + 5 and width at at + 7; hence the 9 bytes checked.
            f.add(be16(b, at + 7), be16(b, at + 5));
            return f.done(true);
        }
        at += 2 + length;
    }
    return f.done(false);
}

// Skips a GIF's data sub-blocks from `at`; false when they run past the end.
bool skipSubBlocks(Span b, size_t& at) {
    // Each sub-block is a length byte followed by that many data bytes, and a zero length ends the
    // run with at just past it. With bytes 4 d d d d 0 starting at 0, at moves to 5, then to 6,
    // and the function returns true.
    while (has(b, at, 1)) {
        const size_t n = byteAt(b, at);
        at += 1 + n;
        if (n == 0) return true;
    }
    return false;
}

ImageHeader gif(Span b) {
    Frames f(ImageFormat::Gif);
    if (!has(b, 0, 13)) return f.done(false);
    // The logical screen every frame is laid on: decoders hold a canvas of its size beside the frames.
    f.add(le16(b, 6), le16(b, 8));
    const uint32_t flags = byteAt(b, 10);
    // Bit 7 of the flags marks a global colour table of 2 << (flags & 7) entries of 3 bytes each.
    // Flags 0x80 give 2 entries (6 bytes), so blocks start at 19.
    size_t at = 13 + ((flags & 0x80) ? 3u * (2u << (flags & 7)) : 0u);
    while (has(b, at, 1)) {
        const uint32_t kind = byteAt(b, at);
        if (kind == 0x3B) break; // trailer
        if (kind == 0x21) {      // extension: label, then sub-blocks
            // Steps over the introducer and the label byte; the extension body that follows is a
            // run of sub-blocks.
            at += 2;
            if (!skipSubBlocks(b, at)) break;
        } else if (kind == 0x2C) { // image descriptor
            if (!has(b, at, 10)) return f.done(false);
            // The 10-byte descriptor holds left at 1, top at 3, width at 5, height at 7 and flags
            // at 9, all little-endian.
            const uint32_t w = le16(b, at + 5), h = le16(b, at + 7), local = byteAt(b, at + 9);
            f.add(w, h);
            if (f.over()) break;
            at += 10 + ((local & 0x80) ? 3u * (2u << (local & 7)) : 0u) + 1; // and the LZW code size
            if (!skipSubBlocks(b, at)) break;
        } else {
            break; // garbage: a decoder stops here too
        }
    }
    // Still readable when the block walk stopped early, because the screen and any frames read are
    // already counted. Only a descriptor cut short makes the result unreadable.
    return f.done(true);
}

ImageHeader bmp(Span b) {
    Frames f(ImageFormat::Bmp);
    if (!has(b, 0, 26)) return f.done(false);
    // The DIB header size at offset 14 tells the layouts apart. Under 40 means the core header,
    // with 16-bit sides; 40 and up means signed 32-bit width and height.
    if (le32(b, 14) < 40) {
        f.add(le16(b, 18), le16(b, 20)); // OS/2 core header
        return f.done(true);
    }
    const auto width = static_cast<int32_t>(le32(b, 18));
    const auto height = static_cast<int32_t>(le32(b, 22));
    if (width < 0) return f.done(false);
    // Only the magnitude of the height counts, taken in 64 bits because -2^31 has no positive
    // int32. The height bytes A8 FD FF FF read as -600 and become 600.
    const int64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
    f.add(static_cast<uint32_t>(width), static_cast<uint32_t>(std::min<int64_t>(h, 0xFFFFFFFFLL)));
    return f.done(true);
}

ImageHeader tiff(Span b) {
    Frames f(ImageFormat::Tiff);
    // The dispatcher has already matched four bytes, so this first byte is in range. 'I' means
    // little-endian; anything else here is 'M', big-endian.
    const bool little = byteAt(b, 0) == 'I';
    auto u16 = [&](size_t at) { return little ? le16(b, at) : be16(b, at); };
    auto u32 = [&](size_t at) { return little ? le32(b, at) : be32(b, at); };
    if (!has(b, 0, 8) || u16(2) != 42) return f.done(false); // 43 is BigTIFF, which GDI+ does not read
    uint64_t ifd = u32(4);
    // Every page counts; a chain of more pages than this is broken or hostile.
    constexpr int kMaxPages = 1024;
    // Each pass reads one directory: a 2-byte entry count, 12-byte entries, then a 4-byte offset
    // of the next directory, where 0 ends the chain. A chain that loops runs into kMaxPages and is
    // reported unreadable.
    for (int page = 0; ifd != 0; ++page) {
        if (page == kMaxPages || !has(b, ifd, 2)) return f.done(false);
        const uint32_t count = u16(ifd);
        if (!has(b, ifd + 2, size_t{count} * 12 + 4)) return f.done(false);
        uint32_t w = 0, h = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t e = ifd + 2 + size_t{i} * 12;
            const uint32_t tag = u16(e), type = u16(e + 2);
            if (tag != 256 && tag != 257) continue;
            // Width (tag 256) and height (tag 257) may be SHORT (type 3) or LONG (type 4), read
            // from the value field at offset 8. Any other type leaves the side at 0, which fails
            // the page.
            const uint32_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
            (tag == 256 ? w : h) = value;
        }
        if (w == 0 || h == 0) return f.done(false);
        f.add(w, h);
        if (f.over()) break;
        ifd = u32(ifd + 2 + size_t{count} * 12);
    }
    return f.done(true);
}

ImageHeader icon(Span b) {
    Frames f(ImageFormat::Icon);
    if (!has(b, 0, 6)) return f.done(false);
    // The dispatcher accepts type 1 and type 2 in bytes 2..3. Bytes 4..5 count the 16-byte
    // directory entries that follow at offset 6.
    const uint32_t count = le16(b, 4);
    if (count == 0 || !has(b, 6, size_t{count} * 16)) return f.done(false);
    for (uint32_t i = 0; i < count; ++i) {
        // The directory's own sizes stop at 256; the image it points at says what the decoder makes.
        const size_t at = le32(b, 6 + size_t{i} * 16 + 12);
        if (startsAt(b, at, kPngMagic)) {
            const ImageHeader inner = png(b, at);
            if (!inner.readable) return f.done(false);
            f.add(inner.size.width, inner.size.height);
        } else {
            if (!has(b, at, 12)) return f.done(false);
            const uint32_t headerSize = le32(b, at);
            // A 12-byte core header has 16-bit sides. Its stored height, like the one below,
            // covers the colour rows and the mask together, so it is halved.
            if (headerSize == 12) {
                f.add(le16(b, at + 4), le16(b, at + 6) / 2);
                continue;
            }
            if (headerSize < 40) return f.done(false);
            const auto w = static_cast<int32_t>(le32(b, at + 4)), h = static_cast<int32_t>(le32(b, at + 8));
            // A width of zero or less, or a height of zero, is refused. For a 32 x 32 image the
            // stored height of 64 becomes 32 rows.
            if (w <= 0 || h == 0) return f.done(false);
            const int64_t rows = (h < 0 ? -static_cast<int64_t>(h) : h) / 2; // the colour rows, above the mask
            f.add(static_cast<uint32_t>(w), static_cast<uint32_t>(std::min<int64_t>(rows, 0xFFFFFFFFLL)));
        }
    }
    return f.done(true);
}

ImageHeader emf(Span b) {
    Frames f(ImageFormat::Emf);
    // The header record needs 88 bytes. Its bounds rectangle at 8..23 is inclusive, so left 0 and
    // right 99 make a width of 100, and inverted bounds clamp to 0. The size is set directly and
    // pixels stays 0.
    if (!has(b, 0, 88)) return f.done(false);
    const auto left = static_cast<int32_t>(le32(b, 8)), top = static_cast<int32_t>(le32(b, 12));
    const auto right = static_cast<int32_t>(le32(b, 16)), bottom = static_cast<int32_t>(le32(b, 20));
    const int64_t w = int64_t{right} - left + 1, h = int64_t{bottom} - top + 1;
    f.header.size = {static_cast<uint32_t>(std::clamp<int64_t>(w, 0, 0xFFFFFFFFLL)),
                     static_cast<uint32_t>(std::clamp<int64_t>(h, 0, 0xFFFFFFFFLL))};
    return f.done(true);
}

ImageHeader wmf(Span b) {
    Frames f(ImageFormat::Wmf);
    // The bounding box at 6..13 holds signed 16-bit left, top, right and bottom. A reversed box
    // gives a side of 0.
    if (!has(b, 0, 22)) return f.done(false);
    const auto w = static_cast<int16_t>(le16(b, 10)) - static_cast<int16_t>(le16(b, 6));
    const auto h = static_cast<int16_t>(le16(b, 12)) - static_cast<int16_t>(le16(b, 8));
    f.header.size = {static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
    return f.done(true);
}

} // namespace

// Signatures are checked in a fixed order and the first match wins. For TIFF, 42 or 43 must follow
// the byte-order mark, so 'II' or 'MM' alone is Unknown. EMF needs record type 1 and ' EMF' at
// offset 40. Anything unmatched, an empty span included, gets the default header: Unknown and
// unreadable.
ImageHeader readImageHeader(std::span<const std::byte> b) {
    if (startsAt(b, 0, kPngMagic)) return png(b);
    if (startsAt(b, 0, {0xFF, 0xD8})) return jpeg(b);
    if (startsAt(b, 0, {'G', 'I', 'F', '8', '7', 'a'}) || startsAt(b, 0, {'G', 'I', 'F', '8', '9', 'a'})) return gif(b);
    if (startsAt(b, 0, {'B', 'M'})) return bmp(b);
    if (startsAt(b, 0, {'I', 'I'}) || startsAt(b, 0, {'M', 'M'})) {
        if (startsAt(b, 0, {'I', 'I', 42, 0}) || startsAt(b, 0, {'M', 'M', 0, 42}) ||
            startsAt(b, 0, {'I', 'I', 43, 0}) || startsAt(b, 0, {'M', 'M', 0, 43}))
            return tiff(b);
    }
    if (startsAt(b, 0, {0, 0, 1, 0}) || startsAt(b, 0, {0, 0, 2, 0})) return icon(b);
    if (startsAt(b, 0, {1, 0, 0, 0}) && startsAt(b, 40, {' ', 'E', 'M', 'F'})) return emf(b);
    if (startsAt(b, 0, {0xD7, 0xCD, 0xC6, 0x9A})) return wmf(b);
    return {};
}

std::optional<ImageSize> declaredImageSize(std::span<const std::byte> bytes) {
    const ImageHeader h = readImageHeader(bytes);
    if (h.format == ImageFormat::Unknown || !h.readable) return std::nullopt;
    return h.size;
}

// Unknown is tested first because an Unknown header is never readable and would otherwise be
// refused. A known format whose header could not be read fails even when its partial size looks
// small.
bool imageSizeAcceptable(std::span<const std::byte> bytes) {
    const ImageHeader h = readImageHeader(bytes);
    if (h.format == ImageFormat::Unknown) return true;
    if (!h.readable) return false;
    if (h.format == ImageFormat::Emf || h.format == ImageFormat::Wmf) return true;
    // The test is on the sum over all frames, not just the largest. A GIF with an 8000 x 6000
    // screen and one 10 x 10 frame holds 48 000 100 pixels and is refused.
    return h.size.width > 0 && h.size.height > 0 && h.pixels <= kMaxImagePixels;
}

} // namespace draw
