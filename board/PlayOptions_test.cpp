/*
 * Checks the option table and value reading, the submenus for values outside the choices, and the
 * progress display's arithmetic, each as a table of cases run in a loop. The PlayOptions cases
 * depend on the kOptions rows: their defaults, ranges, keys and choice counts. The PlayProgress
 * cases fix the rounding of the time left and the rule for when the warning shows.
 */
#include "board/PlayOptions.h"
#include "board/PlayProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace board;

// Covers empty text, the range bounds, surrounding spaces, signs, exponents, fractions, units,
// over-long digit runs and full-width digits. Toggles read only their two words, and Flags read
// only digits, so "假" gives loudness its default.
TEST(PlayOptions, StoredValuesReadWithinTheirRangesAndEverythingElseAsTheDefault) {
    struct Case {
        const PlayOption& option;
        std::wstring stored;
        int expected;
    };
    // stopFade's range is 0 to 10000 with default 0; endWarning's is 0 to 60 with default 5, so
    // "61" falls back to 5.
    const Case cases[] = {
        {stopFadeOption(), L"", 0},         {stopFadeOption(), L"1000", 1000}, {stopFadeOption(), L" 500 ", 500},
        {stopFadeOption(), L"0", 0},        {stopFadeOption(), L"10000", 10000}, {stopFadeOption(), L"10001", 0},
        {stopFadeOption(), L"-500", 0},     {stopFadeOption(), L"1e3", 0},     {stopFadeOption(), L"abc", 0},
        {stopFadeOption(), L"1000ms", 0},   {stopFadeOption(), L"99999999999999", 0}, {stopFadeOption(), L"1.5", 0},
        {endWarningOption(), L"", 5},       {endWarningOption(), L"0", 0},     {endWarningOption(), L"10", 10},
        {endWarningOption(), L"61", 5},     {endWarningOption(), L"３", 5},    {endWarningOption(), L"+3", 5},
        {showProgressOption(), L"", 1},     {showProgressOption(), L"假", 0},  {showProgressOption(), L"真", 1},
        {showProgressOption(), L"0", 1},    {showProgressOption(), L"yes", 1},
        {loudnessOption(), L"", 1},         {loudnessOption(), L"0", 0},       {loudnessOption(), L"1", 1},
        {loudnessOption(), L" 0 ", 0},      {loudnessOption(), L"2", 1},       {loudnessOption(), L"假", 1},
        {loudnessOption(), L"-1", 1},
    };
    // The stored text is narrowed character by character only to label a failing case.
    for (const Case& c : cases) EXPECT_EQ(parseOption(c.option, c.stored), c.expected) << std::string(c.stored.begin(), c.stored.end());
}

// Holds for every row: a key to store under, the default for a missing value, and, for Choices
// rows, choices within range with the default among them.
TEST(PlayOptions, TheMenuTableOffersTheDefaultsAndStoresUnderItsOwnKeys) {
    ASSERT_GE(playOptions().size(), 2u);
    for (const PlayOption& option : playOptions()) {
        EXPECT_FALSE(option.key.empty());
        // Empty text must give the default, which is also what a missing key reads as.
        EXPECT_EQ(parseOption(option, L""), option.defaultValue);
        if (option.kind != PlayOption::Kind::Choices) continue;
        bool offersDefault = false;
        for (const OptionChoice& choice : option.choices) {
            EXPECT_GE(choice.value, option.minValue);
            EXPECT_LE(choice.value, option.maxValue);
            offersDefault = offersDefault || choice.value == option.defaultValue;
        }
        // Without the default among the choices, a fresh file's menu would show an extra entry.
        EXPECT_TRUE(offersDefault);
    }
    EXPECT_TRUE(stopFadeOption().key == L"stopFade");
    EXPECT_TRUE(endWarningOption().key == L"endWarning");
    EXPECT_EQ(stopFadeOption().choices.size(), 5u);
    EXPECT_EQ(endWarningOption().choices.size(), 4u);
}

// Each case lists the labels in order and the index of the single checked entry, which must carry
// the value itself.
TEST(PlayOptions, AStoredValueThatIsNoChoiceShowsAsOneMoreCheckedEntryInItsPlace) {
    struct Case {
        const PlayOption& option;
        int value;
        std::vector<std::wstring> labels;
        int checked; // index of the one checked entry
    };
    // Values already among the choices add nothing; 1500 and 250 ms are labelled through the
    // fraction digits, and 10000 ms, above every choice, comes last.
    const Case cases[] = {
        {endWarningOption(), 5, {L"关闭", L"3 秒", L"5 秒", L"10 秒"}, 2},
        {endWarningOption(), 7, {L"关闭", L"3 秒", L"5 秒", L"7 秒", L"10 秒"}, 3},
        {endWarningOption(), 60, {L"关闭", L"3 秒", L"5 秒", L"10 秒", L"60 秒"}, 4},
        {endWarningOption(), 1, {L"关闭", L"1 秒", L"3 秒", L"5 秒", L"10 秒"}, 1},
        {stopFadeOption(), 1500, {L"立即停止", L"0.5 秒", L"1 秒", L"1.5 秒", L"2 秒", L"3 秒"}, 3},
        {stopFadeOption(), 250, {L"立即停止", L"0.25 秒", L"0.5 秒", L"1 秒", L"2 秒", L"3 秒"}, 1},
        {stopFadeOption(), 10000, {L"立即停止", L"0.5 秒", L"1 秒", L"2 秒", L"3 秒", L"10 秒"}, 5},
        {stopFadeOption(), 1, {L"立即停止", L"0.001 秒", L"0.5 秒", L"1 秒", L"2 秒", L"3 秒"}, 1},
    };
    for (const Case& c : cases) {
        const std::vector<MenuChoice> menu = menuChoices(c.option, c.value);
        ASSERT_EQ(menu.size(), c.labels.size()) << c.value;
        for (size_t i = 0; i < menu.size(); ++i) {
            EXPECT_TRUE(menu[i].label == c.labels[i]) << c.value << " entry " << i;
            EXPECT_EQ(menu[i].checked, static_cast<int>(i) == c.checked) << c.value << " entry " << i;
        }
        // The checked entry must store the value it shows, so choosing it again leaves the setting
        // unchanged.
        EXPECT_EQ(menu[static_cast<size_t>(c.checked)].value, c.value);
    }
}

// Fraction played, time left and warning for positions before, at and past the end, unknown or
// non-positive lengths, and warning lengths against clip lengths.
TEST(PlayProgress, FractionTimeLeftAndWarning) {
    struct Case {
        double position, length;
        int endWarning;
        float fraction;
        std::wstring timeLeft;
        bool warning;
    };
    // The time left rounds up: 6.9 of 12 leaves 5.1 seconds, which shows "0:06"; exactly 5 left
    // shows "0:05" and already warns. With a 3-second warning, a 6-second clip is not longer than
    // twice it and never warns, while a 7-second one does.
    const Case cases[] = {
        {0, 12, 5, 0.0f, L"0:12", false},     {3, 12, 5, 0.25f, L"0:09", false},
        {6.9, 12, 5, 0.575f, L"0:06", false}, {7.0, 12, 5, 7.0f / 12, L"0:05", true},
        {11.2, 12, 5, 11.2f / 12, L"0:01", true}, {12, 12, 5, 1.0f, L"0:00", true},
        {13, 12, 5, 1.0f, L"0:00", true},     {-1, 12, 5, 0.0f, L"0:12", false},
        {9, 12, 0, 0.75f, L"0:03", false},    {0, 75.5, 5, 0.0f, L"1:16", false},
        {0, 600, 10, 0.0f, L"10:00", false},  {1, 0, 5, 0.0f, L"--:--", false},
        {1, -1, 5, 0.0f, L"--:--", false},
        // Only clips longer than twice the warning turn red: a 3 s stinger never, a 10 s one never.
        {0, 3, 5, 0.0f, L"0:03", false},      {2.5, 3, 5, 2.5f / 3, L"0:01", false},
        {3, 3, 5, 1.0f, L"0:00", false},      {9, 10, 5, 0.9f, L"0:01", false},
        {9.9, 10.5, 5, 9.9f / 10.5, L"0:01", true}, {5.5, 10.5, 5, 5.5f / 10.5, L"0:05", true},
        {5, 7, 3, 5.0f / 7, L"0:02", true},  {4, 6, 3, 4.0f / 6, L"0:02", false},
    };
    for (const Case& c : cases) {
        // The fraction is compared with a tolerance because it is a float division.
        const ProgressLook look = progressLook(c.position, c.length, c.endWarning);
        EXPECT_NEAR(look.fraction, c.fraction, 1e-5) << c.position << "/" << c.length;
        EXPECT_TRUE(look.timeLeft == c.timeLeft) << c.position << "/" << c.length;
        EXPECT_EQ(look.warning, c.warning) << c.position << "/" << c.length;
    }
}
