/*
 * Checks the plain loudness rules without Windows: matchingGainDb against a table of readings at a
 * -14 LUFS reference, readStored against matching, mismatched and malformed stored pairs, and a
 * round trip from formatGain and formatStamp back through readStored.
 */
#include "board/LoudnessRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace board;

TEST(LoudnessRules, GainBringsFilesToTheReferenceWithinBoostAndPeakLimits) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double lufs, truePeak, expected;
    };
    // Traced at -14: -24 LUFS peaking at -4 wants +10, but the ceiling leaves -1-(-4)=3; -16
    // peaking at 0.5 wants +2, the ceiling gives -1.5, and that is floored to 0; -9 wants -5, a
    // cut, which the peak never limits; -75 is at or below the -70 gate.
    const Case cases[] = {
        {"a loud master is turned down", -6.0, -0.1, -8.0},
        {"a quiet file is lifted", -20.0, -12.0, 6.0},
        {"the lift stops at +12 dB", -40.0, -30.0, 12.0},
        {"the lift stops where the true peak would pass -1 dBTP", -24.0, -4.0, 3.0},
        {"a quiet file already peaking over -1 dBTP is not lifted, nor turned down further", -16.0, 0.5, 0.0},
        {"a loud file peaking over 0 dBTP is turned down to the reference", -9.0, 0.8, -5.0},
        {"silence gets nothing", -1.0e9, -inf, 0.0},
        {"nothing above the gate gets nothing", -75.0, -60.0, 0.0},
        {"a NaN gets nothing", std::nan(""), -3.0, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(matchingGainDb(c.lufs, c.truePeak, -14.0), c.expected, 1e-9) << c.what;
    // Only a plausible range is checked, since the value comes from an included file.
    EXPECT_LT(referenceLufs(), -6.0);
    EXPECT_GT(referenceLufs(), -30.0);
}

TEST(LoudnessRules, StoredMeasurementsCountOnlyForTheSameFileAndWellFormedValues) {
    const FileVersion file{123456, 133500000000000000};
    const std::wstring stamp = formatStamp(file);
    EXPECT_EQ(stamp, L"123456,133500000000000000");
    struct Case {
        std::wstring loud, stamp;
        bool found, measurable;
        double gain;
    };
    // "-0.3" reads back as negative because the sign is taken from the text and not from the whole
    // part, which is 0. "-.5" leaves "-" as the whole part and is refused. "+123456" fails the
    // leading-plus rule. "12.1" and "-99.0" fall outside +12 and -60, and the full-width minus is
    // not ASCII.
    const Case cases[] = {
        {L"-4.5", stamp, true, true, -4.5},
        {L"3.0", stamp, true, true, 3.0},
        {L"-0.3", stamp, true, true, -0.3},
        {L"12.0", stamp, true, true, 12.0},
        {L"none", stamp, true, false, 0.0},
        {L"-4.5", L"123457,133500000000000000", false, false, 0}, // another size
        {L"-4.5", L"123456,133500000000000001", false, false, 0}, // another time
        {L"-4.5", L"", false, false, 0},
        {L"-4.5", L"123456", false, false, 0},
        {L"-4.5", L"123456,abc", false, false, 0},
        {L"-4.5", L"+123456,133500000000000000", false, false, 0},
        {L"", stamp, false, false, 0},
        {L"abc", stamp, false, false, 0},
        {L"-4", stamp, false, false, 0},
        {L"-4.55", stamp, false, false, 0},
        {L"4.5dB", stamp, false, false, 0},
        {L"12.1", stamp, false, false, 0}, // more boost than is ever stored
        {L"-99.0", stamp, false, false, 0},
        {L"-.5", stamp, false, false, 0},
        {L"NONE", stamp, false, false, 0},
        {L"－4.5", stamp, false, false, 0},
    };
    for (const Case& c : cases) {
        const auto stored = readStored(c.loud, c.stamp, file);
        const std::string what(c.loud.begin(), c.loud.end());
        ASSERT_EQ(stored.has_value(), c.found) << what << " " << std::string(c.stamp.begin(), c.stamp.end());
        if (!stored) continue;
        EXPECT_EQ(stored->measurable, c.measurable) << what;
        EXPECT_DOUBLE_EQ(stored->gainDb, c.gain) << what;
    }
}

TEST(LoudnessRules, WhatIsWrittenReadsBack) {
    const FileVersion file{42, 7};
    // Each gain is rounded to a tenth when written, so it reads back within 0.05. 11.99 becomes
    // "12.0", exactly the highest boost accepted, and -59.9 sits just inside the -60 floor.
    for (double gain : {-8.04, -0.04, 0.0, 0.05, 2.96, 11.99, -59.9}) {
        const std::wstring text = formatGain(gain);
        const auto stored = readStored(text, formatStamp(file), file);
        ASSERT_TRUE(stored) << std::string(text.begin(), text.end());
        EXPECT_NEAR(stored->gainDb, gain, 0.05 + 1e-9);
    }
    // -0.04 rounds to minus zero, which formatGain writes as "0.0".
    EXPECT_EQ(formatGain(-0.04), L"0.0");
    EXPECT_EQ(formatGain(std::nullopt), L"none");
    EXPECT_EQ(loudKey(7), L"loud7");
    EXPECT_EQ(loudStampKey(30), L"loudStamp30");
}
