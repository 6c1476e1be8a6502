/*
 * Builds minimal images of each format byte by byte. A table of cases then checks
 * readImageHeader's format, readability and largest-frame size, along with imageSizeAcceptable.
 * Further tests check the pixel sum across frames, run every case through every prefix length to
 * exercise the bounds checks, and feed in a TIFF whose page chain loops. The builders place each
 * field with le and be at the offset where the reader looks for it.
 */
#include "draw/ImageHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace draw {
namespace {

using Bytes = std::vector<std::byte>;

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Appends the low n bytes of v, most significant first: be(b, 600, 2) adds 0x02 0x58, and le below
// adds the same two bytes in the other order.
void be(Bytes& b, uint32_t v, int n) {
    for (int s = (n - 1) * 8; s >= 0; s -= 8) b.push_back(static_cast<std::byte>((v >> s) & 0xFF));
}
void le(Bytes& b, uint32_t v, int n) {
    for (int s = 0; s < n * 8; s += 8) b.push_back(static_cast<std::byte>((v >> s) & 0xFF));
}

Bytes png(uint32_t w, uint32_t h) {
    // The 13 is the IHDR chunk's length. The reader does not check it, only the 'IHDR' type at
    // offset 12 and the sides after it.
    auto b = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    be(b, w, 4);
    be(b, h, 4);
    return b;
}

// SOI, an APP0 segment to skip, `stray` bytes that belong to no segment, then a baseline frame header.
Bytes jpeg(uint32_t w, uint32_t h, int stray = 0) {
    // The APP0 length of 4 covers its own two bytes plus 'J' and 'F', so the next marker is
    // expected at offset 8. The stray 0x3A bytes go there instead.
    auto b = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F'});
    for (int i = 0; i < stray; ++i) b.push_back(std::byte{0x3A});
    // SOF0 with length 11 and precision 8, followed by height and then width, the order the reader
    // takes them in. The trailing bytes describe one component.
    append(b, bytes({0xFF, 0xC0, 0, 11, 8}));
    be(b, h, 2);
    be(b, w, 2);
    append(b, bytes({1, 1, 0x11, 0}));
    return b;
}

// A screen of sw x sh and one frame per entry of `frames`, each with a one-block body.
Bytes gif(uint32_t sw, uint32_t sh, std::vector<std::pair<uint32_t, uint32_t>> frames) {
    auto b = bytes({'G', 'I', 'F', '8', '9', 'a'});
    le(b, sw, 2);
    le(b, sh, 2);
    // Flags 0x80 mean a global table of 2 << 0 = 2 colours (six bytes), after the background index
    // and aspect bytes, so blocks begin at offset 19.
    append(b, bytes({0x80, 0, 0, 0, 0, 0, 255, 255, 255})); // a global table of two colours
    append(b, bytes({0x21, 0xF9, 4, 0, 0, 0, 0, 0}));       // a graphic control extension
    for (auto [w, h] : frames) {
        append(b, bytes({0x2C, 0, 0, 0, 0}));
        le(b, w, 2);
        le(b, h, 2);
        // Descriptor flags 0 (no local table), LZW code size 2, one 2-byte data block, then the
        // terminating zero block.
        append(b, bytes({0, 2, 2, 0x4C, 0x01, 0}));
    }
    b.push_back(std::byte{0x3B});
    return b;
}

// A TIFF with one directory per page, little or big endian.
Bytes tiff(std::vector<std::pair<uint32_t, uint32_t>> pages, bool little = true) {
    Bytes b = little ? bytes({'I', 'I', 42, 0}) : bytes({'M', 'M', 0, 42});
    auto put = [&](uint32_t v, int n) { little ? le(b, v, n) : be(b, v, n); };
    // The first directory follows the 8-byte header. Each directory takes 2 + 2 x 12 + 4 = 30
    // bytes: width as a LONG, height as a SHORT padded to four bytes.
    put(8, 4);
    for (size_t i = 0; i < pages.size(); ++i) {
        put(2, 2);
        put(256, 2), put(4, 2), put(1, 4), put(pages[i].first, 4); // LONG
        put(257, 2), put(3, 2), put(1, 4), put(pages[i].second, 2), put(0, 2); // SHORT
        // b.size() + 4 points just past the offset being written, where the next directory starts.
        // The last page writes 0 to end the chain.
        put(i + 1 < pages.size() ? uint32_t(b.size() + 4) : 0, 4);
    }
    return b;
}

// An icon whose one image is a PNG of w x h, or a DIB when dib is set.
Bytes icon(uint32_t w, uint32_t h, bool dib = false) {
    // Reserved, type 1, one image, then one 16-byte directory entry with zero sides, one plane and
    // 32 bits per pixel. Its size and offset follow, and the image starts at 22, right after the
    // directory.
    auto b = bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0});
    le(b, 40, 4);
    le(b, 22, 4);
    if (dib) {
        le(b, 40, 4);
        le(b, w, 4);
        // The stored height covers the colour rows and the mask, so twice the visible height is
        // written.
        le(b, h * 2, 4);
    } else {
        append(b, png(w, h));
    }
    return b;
}

// An enhanced metafile header whose bounds are side x side device pixels.
Bytes emf(int32_t side) {
    Bytes b;
    le(b, 1, 4), le(b, 108, 4);
    // Record type 1 and size 108, then bounds 0..side-1 (a width of side), then a frame in the
    // header's own units, which puts ' EMF' at offset 40 as the dispatcher expects.
    for (int32_t v : {0, 0, side - 1, side - 1, 0, 0, side * 26, side * 26}) le(b, static_cast<uint32_t>(v), 4);
    append(b, bytes({' ', 'E', 'M', 'F'}));
    while (b.size() < 108) b.push_back(std::byte{0});
    return b;
}

struct Case {
    const char* name;
    Bytes data;
    ImageFormat format;
    bool readable;
    uint32_t w, h;
    bool acceptable;
};

std::vector<Case> cases() {
    // A 40-byte DIB header. The width bytes D8 01 00 00 read as 472, and the height bytes A8 FD FF
    // FF read as -600, which the reader turns into 600.
    auto bmp = bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0xD8, 1, 0, 0, 0xA8, 0xFD, 0xFF, 0xFF});
    return {
        {"png", png(472, 600), ImageFormat::Png, true, 472, 600, true},
        {"png too large", png(10000, 10000), ImageFormat::Png, true, 10000, 10000, false},
        {"png of no width", png(0, 600), ImageFormat::Png, true, 0, 600, false},
        {"png cut before its size", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}), ImageFormat::Png,
         false, 0, 0, false},
        {"jpeg", jpeg(4000, 3000), ImageFormat::Jpeg, true, 4000, 3000, true},
        {"jpeg too large", jpeg(10000, 10000), ImageFormat::Jpeg, true, 10000, 10000, false},
        {"jpeg, a stray byte after APP0", jpeg(12000, 10000, 1), ImageFormat::Jpeg, true, 12000, 10000, false},
        {"jpeg, stray bytes, small", jpeg(800, 600, 3), ImageFormat::Jpeg, true, 800, 600, true},
        {"jpeg with no frame header", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xDA, 0, 2}),
         ImageFormat::Jpeg, false, 0, 0, false},
        {"jpeg cut after SOI", bytes({0xFF, 0xD8}), ImageFormat::Jpeg, false, 0, 0, false},
        {"gif", gif(800, 600, {{800, 600}}), ImageFormat::Gif, true, 800, 600, true},
        {"gif, a small screen and a huge frame", gif(100, 100, {{12000, 10000}}), ImageFormat::Gif, true, 12000,
         10000, false},
        {"gif, frames too many together", gif(4000, 4000, {{4000, 4000}, {4000, 4000}, {4000, 4000}}),
         ImageFormat::Gif, true, 4000, 4000, false},
        {"gif, a huge screen and small frames", gif(8000, 6000, {{10, 10}}), ImageFormat::Gif, true, 8000, 6000,
         false},
        {"gif cut in a frame descriptor", [] {
             // Cut at 30 bytes: the frame descriptor starts at 21 and needs 10, so the reader
             // stops unreadable with the 100 x 100 screen already counted.
             auto g = gif(100, 100, {{100, 100}});
             g.resize(30);
             return g;
         }(),
         ImageFormat::Gif, false, 100, 100, false},
        {"bmp, bottom-up header", bmp, ImageFormat::Bmp, true, 472, 600, true},
        {"tiff", tiff({{800, 600}}), ImageFormat::Tiff, true, 800, 600, true},
        {"tiff too large", tiff({{8000, 6000}}), ImageFormat::Tiff, true, 8000, 6000, false},
        {"tiff, big endian, two pages", tiff({{4000, 3000}, {2000, 1000}}, false), ImageFormat::Tiff, true, 4000,
         3000, true},
        {"tiff, pages too many together", tiff({{4000, 4000}, {4000, 4000}, {4000, 4000}}), ImageFormat::Tiff, true,
         4000, 4000, false},
        {"tiff cut in its directory", [] {
             // Cut at 20 bytes: the directory count at 8 can be read, but its entries need bytes
             // up to 38.
             auto t = tiff({{800, 600}});
             t.resize(20);
             return t;
         }(),
         ImageFormat::Tiff, false, 0, 0, false},
        {"icon holding a png", icon(48, 48), ImageFormat::Icon, true, 48, 48, true},
        {"icon holding a huge png", icon(16000, 16000), ImageFormat::Icon, true, 16000, 16000, false},
        {"icon holding a dib", icon(32, 32, true), ImageFormat::Icon, true, 32, 32, true},
        {"icon cut before its count", bytes({0, 0, 1, 0, 1}), ImageFormat::Icon, false, 0, 0, false},
        {"emf with a huge frame", emf(3'780'000), ImageFormat::Emf, true, 3'780'000, 3'780'000, true},
        {"riff: not ours to judge", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0}), ImageFormat::Unknown, false, 0, 0, true},
        {"empty", bytes({}), ImageFormat::Unknown, false, 0, 0, true},
    };
}

TEST(ImageHeader, ReadsEveryFrameAndRefusesWhatItCannotRead) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const ImageHeader h = readImageHeader(c.data);
        EXPECT_EQ(h.format, c.format);
        EXPECT_EQ(h.readable, c.readable);
        // Sides are compared only for readable cases, since an unreadable header keeps whatever
        // was added before the failure.
        if (c.readable) {
            EXPECT_EQ(h.size.width, c.w);
            EXPECT_EQ(h.size.height, c.h);
        }
        EXPECT_EQ(imageSizeAcceptable(c.data), c.acceptable);
    }
}

TEST(ImageHeader, CountsThePixelsOfAllFrames) {
    // 4000 x 3000 + 2000 x 1000 = 14 000 000. For the GIF: 10 000 (screen) + 2 000 + 600.
    EXPECT_EQ(readImageHeader(tiff({{4000, 3000}, {2000, 1000}}, false)).pixels, 14'000'000u);
    EXPECT_EQ(readImageHeader(gif(100, 100, {{50, 40}, {30, 20}})).pixels, 12'600u); // and the screen
}

TEST(ImageHeader, SurvivesEveryTruncationOfAHeader) {
    for (const Case& c : cases())
        for (size_t n = 0; n <= c.data.size(); ++n) {
            // A block of its own, exactly as long as the cut, so that a read past it is a read past the memory
            // (which the sanitizers catch), not into the rest of the uncut header.
            const Bytes cut(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(n));
            // Only the absence of out-of-bounds reads is checked here; the results for truncated
            // inputs are not compared.
            static_cast<void>(readImageHeader(cut));
            imageSizeAcceptable(cut);
        }
}

TEST(ImageHeader, AChainOfPagesThatLoopsIsRefused) {
    auto t = tiff({{10, 10}});
    // The directory's "next" offset points back at itself.
    t[t.size() - 4] = std::byte{8};
    // In little-endian, byte size - 4 is the low byte of the next-directory offset, so setting it
    // to 8 makes the walk revisit the same 10 x 10 page until the 1024-page cap returns
    // unreadable.
    EXPECT_FALSE(imageSizeAcceptable(t));
}

} // namespace
} // namespace draw
