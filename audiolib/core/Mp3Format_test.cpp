/*
 * Checks the Layer III framing code on hand-built bytes. The tests cover header fields for each
 * MPEG version, rejection of other layers and reserved values, and ID3v2 sizing. They also cover
 * finding audio past tags and false syncs, reading Xing/Info, LAME and VBRI fields, and the frame
 * walk that counts a file with no length header. Files are built from mp3Frame copies and served
 * through MemorySource.
 */
#include "audiolib/core/Mp3Format.h"

#include <gtest/gtest.h>

#include <random>

#include "audiolib/core/TestBytes.h"

using namespace audiolib;
using namespace audiolib::test;

TEST(Mp3Format, ParsesHeadersOfEveryVersion) {
    struct Case {
        uint8_t b1, b2, b3;
        int version;
        uint32_t rate, bitrate, bytes;
        uint16_t channels;
    };
    // Frame size is (samplesPerFrame / 8) x bitrate / rate + padding, truncated. For example, 144
    // x 128000 / 44100 = 417, plus one with 0x92's padding bit. MPEG-2 gives 72 x 64000 / 24000 =
    // 192, and MPEG-2.5 gives 72 x 64000 / 8000 = 576.
    const Case cases[] = {
        {0xFB, 0x90, 0x40, 1, 44100, 128000, 417, 2},
        {0xFB, 0x92, 0xC0, 1, 44100, 128000, 418, 1}, // padded, mono
        {0xFB, 0x94, 0x00, 1, 48000, 128000, 384, 2},
        {0xFB, 0x98, 0x00, 1, 32000, 128000, 576, 2},
        {0xF3, 0x84, 0x00, 2, 24000, 64000, 192, 2}, // MPEG-2
        {0xE3, 0x88, 0xC0, 25, 8000, 64000, 576, 1}, // MPEG-2.5
    };
    for (const auto& c : cases) {
        const uint8_t h[4] = {0xFF, c.b1, c.b2, c.b3};
        auto fh = parseMp3Header(h);
        ASSERT_TRUE(fh) << int(c.b1) << " " << int(c.b2);
        EXPECT_EQ(fh->version, c.version);
        EXPECT_EQ(fh->sampleRate, c.rate);
        EXPECT_EQ(fh->bitrate, c.bitrate);
        EXPECT_EQ(fh->frameBytes, c.bytes);
        EXPECT_EQ(fh->channels, c.channels);
    }
}

TEST(Mp3Format, RejectsOtherLayersAndReservedValues) {
    // Each row breaks one field of the valid first header above.
    const uint8_t bad[][4] = {
        {0xFF, 0xFD, 0x90, 0x40}, // layer II
        {0xFF, 0xFB, 0xF0, 0x40}, // bitrate 15
        {0xFF, 0xFB, 0x00, 0x40}, // free format
        {0xFF, 0xFB, 0x9C, 0x40}, // rate 3
        {0xFF, 0xEB, 0x90, 0x40}, // version reserved
        {0xFE, 0xFB, 0x90, 0x40}, // no sync
    };
    for (const auto& h : bad)
        EXPECT_FALSE(parseMp3Header(h));
}

TEST(Mp3Format, Id3v2SizeIsSyncSafeAndCountsFooter) {
    // Size bytes carry seven bits each: 2 x 128 + 1 = 257, plus the 10-byte header.
    const uint8_t plain[10] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x02, 0x01};
    EXPECT_EQ(id3v2TagSize(plain, 10), 10u + 257);
    // Flag 0x10 adds a 10-byte footer. The 4 in the top size byte counts 4 << 21.
    const uint8_t footer[10] = {'I', 'D', '3', 4, 0, 0x10, 0x04, 0, 0, 0};
    EXPECT_EQ(id3v2TagSize(footer, 10), 10u + (4u << 21) + 10);
    const uint8_t notSyncSafe[10] = {'I', 'D', '3', 4, 0, 0, 0x80, 0, 0, 0};
    EXPECT_EQ(id3v2TagSize(notSyncSafe, 10), 0u);
}

TEST(Mp3Format, FindsFramesAfterTagAndGarbage) {
    Bytes file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    file.resize(30, 0);
    // This parses as a 32 kbit/s header but has no run of frames behind it. The audio is expected
    // after these 5 bytes, at 30 + 5 = 35.
    file.insert(file.end(), {0xFF, 0xFB, 0x11, 0x22, 0x33}); // a false sync
    for (int i = 0; i < 5; ++i) {
        auto f = mp3Frame();
        file.insert(file.end(), f.begin(), f.end());
    }
    // A 128-byte block starting with TAG at the end is an ID3v1 trailer, kept out of audioEnd.
    Bytes v1(128, 0);
    v1[0] = 'T';
    v1[1] = 'A';
    v1[2] = 'G';
    file.insert(file.end(), v1.begin(), v1.end());
    MemorySource src(file.data(), file.size());
    Mp3Layout layout;
    ASSERT_TRUE(parseMp3Layout(src, layout));
    EXPECT_EQ(layout.audioOffset, 35u);
    EXPECT_TRUE(layout.hasId3v1);
    EXPECT_EQ(layout.audioEnd, file.size() - 128);
    EXPECT_EQ(layout.first.sampleRate, 44100u);
    EXPECT_EQ(layout.totalFrames, 0u);
}

TEST(Mp3Format, ReadsXingFrameCountAndLameGaplessFields) {
    Bytes xing = mp3Frame();
    // 4 header bytes plus 32 of stereo MPEG-1 side information is where the parser looks for Xing
    // or Info.
    size_t x = 4 + 32;
    const char* tag = "Info";
    std::memcpy(&xing[x], tag, 4);
    // Flags and count are big-endian. Flag bit 1 alone means only the count follows, so LAME's
    // field starts at x + 12.
    xing[x + 7] = 1;       // frames field only
    xing[x + 8 + 3] = 100; // 100 frames
    std::memcpy(&xing[x + 12], "LAME3.100", 9);
    uint8_t* d = &xing[x + 12 + 21];
    // Delay 576 and padding 1000 are packed as two 12-bit values in three bytes: 0x24, 0x03, 0xE8.
    d[0] = 576 >> 4;
    d[1] = uint8_t(((576 & 15) << 4) | (1000 >> 8));
    d[2] = 1000 & 0xFF;
    Bytes file = xing;
    for (int i = 0; i < 100; ++i) {
        auto f = mp3Frame();
        file.insert(file.end(), f.begin(), f.end());
    }
    MemorySource src(file.data(), file.size());
    Mp3Layout layout;
    ASSERT_TRUE(parseMp3Layout(src, layout));
    EXPECT_TRUE(layout.hasGaplessInfo);
    EXPECT_EQ(layout.encoderDelay, 576u);
    EXPECT_EQ(layout.encoderPadding, 1000u);
    // 100 x 1152 = 115200, less 576 + 1000, is 113624.
    EXPECT_EQ(layout.totalFrames, 100u * 1152 - 576 - 1000);
    EXPECT_EQ(layout.audioOffset, 417u); // the Info frame is not audio
}

TEST(Mp3Format, RejectsNonAudio) {
    std::mt19937 rng(7);
    Bytes noise(100000);
    for (auto& b : noise)
        b = uint8_t(rng());
    // The cases are empty input, one byte, and seeded noise. The last is an ID3v2 tag whose size
    // reaches far past the file, so no audio can start inside it.
    const Bytes cases[] = {{}, {0xFF}, noise, Bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}};
    for (const auto& c : cases) {
        MemorySource src(c.data(), c.size());
        Mp3Layout layout;
        EXPECT_FALSE(parseMp3Layout(src, layout)) << c.size();
    }
}

TEST(Mp3Format, AcceptsASingleFrameFile) {
    Bytes file = mp3Frame();
    MemorySource src(file.data(), file.size());
    Mp3Layout layout;
    // One frame cannot make the three-frame run; it passes because it reaches the end and starts
    // at offset 0.
    EXPECT_TRUE(parseMp3Layout(src, layout));
}

TEST(Mp3Format, FileCutInsideItsInfoFrameKeepsOffsetsInside) {
    // Found by the fuzzer: three tiny MPEG-2 headers, the last one an Info
    // frame longer than the whole file.
    const Bytes file = {0xff, 0xf3, 0x37, 0xff, 0xf3, 0x38, 0xff, 0xf3, 0x57, 0x41, 0x42,
                        0x45, 0xcc, 0x49, 0x6e, 0x66, 0x6f, 0x25, 0x25, 0x25, 0xda};
    MemorySource src(file.data(), file.size());
    Mp3Layout layout;
    // Either outcome is allowed; offsets are checked only when the parse accepts.
    if (parseMp3Layout(src, layout)) {
        EXPECT_LE(layout.audioOffset, layout.audioEnd);
        EXPECT_LE(layout.audioEnd, file.size());
    }
}

TEST(Mp3Format, ReadsTheFrameCountOfAVbriHeader) {
    Bytes vbri = mp3Frame();
    // The count is the big-endian word 14 bytes past the tag; only its low byte is set.
    std::memcpy(&vbri[36], "VBRI", 4);
    vbri[36 + 5] = 1;     // version
    vbri[36 + 17] = 200;  // 200 frames
    Bytes file = vbri;
    for (int i = 0; i < 200; ++i) {
        auto f = mp3Frame();
        file.insert(file.end(), f.begin(), f.end());
    }
    MemorySource src(file.data(), file.size());
    Mp3Layout layout;
    ASSERT_TRUE(parseMp3Layout(src, layout));
    // Nothing is trimmed for VBRI: 200 x 1152.
    EXPECT_EQ(layout.totalFrames, 200u * 1152);
    EXPECT_EQ(layout.audioOffset, 417u); // the VBRI frame is not audio
}

// A variable-bitrate file with no length header: its first frames at 128 kbit/s, then 320 kbit/s frames
// (1044 bytes) with a stray byte between two of them, an ID3v1 trailer, and a last frame cut short.
TEST(Mp3Format, TheFrameWalkCountsEveryFrameOfAFileWithNoLengthHeader) {
    Bytes file;
    for (int i = 0; i < 20; ++i) {
        auto f = mp3Frame();
        file.insert(file.end(), f.begin(), f.end());
    }
    for (int i = 0; i < 30; ++i) {
        Bytes f(1044, 0);
        f[0] = 0xFF;
        f[1] = 0xFB;
        // Bitrate index 14 is 320 kbit/s, so 144 x 320000 / 44100 = 1044 bytes.
        f[2] = 0xE0;
        f[3] = 0x40;
        file.insert(file.end(), f.begin(), f.end());
        // The walk steps over this stray byte one byte at a time.
        if (i == 10) file.push_back(0x00);
    }
    auto cut = mp3Frame();
    // The 200-byte cut frame runs past audioEnd and is not counted, leaving 20 + 30 = 50 frames.
    file.insert(file.end(), cut.begin(), cut.begin() + 200);
    Bytes v1(128, 0);
    std::memcpy(v1.data(), "TAG", 3);
    file.insert(file.end(), v1.begin(), v1.end());
    MemorySource src(file.data(), file.size());
    Mp3Layout layout;
    ASSERT_TRUE(parseMp3Layout(src, layout));
    EXPECT_EQ(layout.totalFrames, 0u);
    // Steps smaller than a frame up to larger than the file must all give the same count. The loop
    // is capped at 100000 steps.
    for (const size_t step : {size_t(100), size_t(4096), size_t(1) << 20}) {
        Mp3FrameScan scan(layout);
        int steps = 0;
        while (!scan.step(src, step) && steps < 100000)
            ++steps;
        EXPECT_TRUE(scan.done());
        EXPECT_EQ(scan.samples(), 50u * 1152) << step;
    }
}

TEST(Mp3Format, TheFrameWalkEndsOnAnUnreadableOrEmptyRest) {
    Bytes file = mp3Frame();
    MemorySource src(file.data(), file.size());
    Mp3Layout layout;
    ASSERT_TRUE(parseMp3Layout(src, layout));
    layout.audioEnd = 100000; // the file shorter than its layout says, as when it shrank since
    Mp3FrameScan scan(layout);
    // The first step counts the one frame but stops short of the false end. The next step reads
    // nothing and ends the walk.
    EXPECT_TRUE(scan.step(src, 1 << 16) || scan.step(src, 1 << 16));
    EXPECT_EQ(scan.samples(), 1152u); // what could be read stands
    Bytes empty;
    MemorySource none(empty.data(), 0);
    Mp3Layout nothing;
    // A default layout has offset and end both zero, so the walk is done at once.
    EXPECT_TRUE(Mp3FrameScan(nothing).done());
    Mp3FrameScan gone(layout);
    // An empty source ends the walk at its first read, with nothing counted.
    EXPECT_TRUE(gone.step(none, 1 << 16));
    EXPECT_EQ(gone.samples(), 0u);
}
