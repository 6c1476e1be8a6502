/*
 * Checks the stamp rule with cases on both sides of each step boundary. Checks the fingerprint by
 * flipping single bytes and by varying the length of all-zero strings, expecting no two values to
 * coincide.
 */
#include "settings/FileStamp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace settings {
namespace {

constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kMs = 10'000;
// 2026-12-10 12:00:00 UTC as a FILETIME.
constexpr std::int64_t kNoon = 134'413'776'000'000'000;

TEST(FileStamp, AnUnchangedStampProvesTheContentOnlyOnceTheClockHasMovedOnByAStep) {
    struct Case {
        const char* name;
        std::int64_t lastWrite;
        std::int64_t readStartedAt;
        bool proves;
    };
    // The test is strictly greater: 101 ms after a 100 ms-step time proves the content, but
    // exactly 2 s after a whole-second time does not. A file time ahead of the clock gives a
    // negative gap and never proves it.
    const Case cases[] = {
        {"fine clock, read at the same time", kNoon + 123 * kMs + 4567, kNoon + 123 * kMs + 4567, false},
        {"fine clock, read 50 ms later", kNoon + 123 * kMs, kNoon + 173 * kMs, false},
        {"fine clock, read 101 ms later", kNoon + 123 * kMs, kNoon + 224 * kMs + 1, true},
        {"fine clock, read an hour later", kNoon + 1, kNoon + 3600 * kSecond, true},
        {"whole second (FAT), read 1.5 s later", kNoon, kNoon + 1500 * kMs, false},
        {"whole second (FAT), read 2 s later", kNoon, kNoon + 2 * kSecond, false},
        {"whole second (FAT), read 2.1 s later", kNoon, kNoon + 2100 * kMs, true},
        {"file time ahead of our clock", kNoon + 10 * kSecond + 7, kNoon, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stampProvesContent(c.lastWrite, c.readStartedAt), c.proves) << c.name;
}

TEST(FileStamp, FingerprintsTellOneChangedByteOrLengthApart) {
    std::string bytes = "[music]\r\nvolume=35\r\n" + std::string(1000, ';');
    std::set<std::uint64_t> seen{contentFingerprint(bytes)};
    // Flips the lowest bit of every seventh byte in the 1,020-byte sample, one byte at a time.
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
        std::string changed = bytes;
        changed[i] ^= 0x01;
        EXPECT_TRUE(seen.insert(contentFingerprint(changed)).second) << i;
    }
    // All-zero strings of 0 to 39 bytes differ only in length, and that alone must still give
    // distinct fingerprints.
    for (std::size_t n = 0; n < 40; ++n)
        EXPECT_TRUE(seen.insert(contentFingerprint(std::string(n, '\0'))).second) << n;
    // A separate copy of the same bytes must give the same value, because the fingerprint depends
    // only on content.
    EXPECT_EQ(contentFingerprint(bytes), contentFingerprint(std::string(bytes)));
}

} // namespace
} // namespace settings
