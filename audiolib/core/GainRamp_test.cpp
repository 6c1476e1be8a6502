/*
 * Checks the gain helpers on buffers of ones, where each output sample equals the gain it
 * received.
 */
#include "audiolib/core/GainRamp.h"

#include <gtest/gtest.h>

#include <vector>

using namespace audiolib;

TEST(GainRamp, MovesLinearlyThenHolds) {
    std::vector<float> f(2 * 8, 1.0f);
    // Four frames from 1 to 0: the gain falls a quarter per frame, starting at 0.75, and the
    // frames after the ramp hold 0.
    applyGainRamp(f.data(), 8, 2, 1.0f, 0.0f, 4);
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(f[i * 2], expected[i]);
        EXPECT_FLOAT_EQ(f[i * 2 + 1], expected[i]);
    }
}

TEST(GainRamp, RampLongerThanBlockStopsPartWay) {
    std::vector<float> f(4, 1.0f);
    applyGainRamp(f.data(), 4, 1, 0.0f, 1.0f, 8);
    // With a ramp of 8 frames and a block of 4, the fourth frame gets 0 + 1 * 4 / 8 = 0.5.
    EXPECT_FLOAT_EQ(f[3], 0.5f);
}

TEST(GainRamp, MixSpreadsMonoAndMapsChannels) {
    std::vector<float> dst(6, 0.0f);
    const float mono[] = {1, 2, 3};
    mixInto(dst.data(), 2, mono, 1, 3);
    EXPECT_EQ(dst, (std::vector<float>{1, 1, 2, 2, 3, 3}));
    const float quad[] = {1, 2, 3, 4};
    std::vector<float> st(2, 0.0f);
    // Of four source channels, only the first two reach a stereo destination.
    mixInto(st.data(), 2, quad, 4, 1);
    EXPECT_EQ(st, (std::vector<float>{1, 2}));
}

TEST(GainRamp, LinearFadeReachesSilenceAtItsLastFrameAcrossBlocks) {
    // Ten frames of fade rendered as two blocks of four, then two more: the level falls by a tenth per frame.
    std::vector<float> f(12, 1.0f);
    // After 4 of 10 frames the level is 1 - 4 / 10 = 0.6.
    float level = applyLinearFade(f.data(), 4, 1, 1.0f, 0, 10);
    EXPECT_FLOAT_EQ(level, 0.6f);
    level = applyLinearFade(f.data() + 4, 4, 1, 1.0f, 4, 10);
    EXPECT_FLOAT_EQ(level, 0.2f);
    // Frames 9 and 10 reach 0.1 and 0; the last two lie past the end of the fade and get 0.
    applyLinearFade(f.data() + 8, 4, 1, 1.0f, 8, 10);
    const float expected[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(f[i], expected[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(linearFadeLevel(0.5f, 5, 10), 0.25f);
    // A done count past the total gives silence rather than a negative level.
    EXPECT_FLOAT_EQ(linearFadeLevel(0.5f, 12, 10), 0.0f);
}
