/*
 * Checks Mixer against hand-built voices. Each test sets a 48 kHz stereo format with 480-frame
 * blocks, fills a voice's ring, sets its play state directly, and renders to inspect the
 * interleaved output and the voice's position, state and flags. Levels are picked so results are
 * exact: a 16384 sample is expected to come out as 0.5 on both channels. Fades follow
 * kFadeSeconds, 192 frames at 48 kHz, or fadeOutMs, where 100 ms is 4800 frames.
 */
#include "audiolib/core/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace audiolib;

namespace {

// A mono voice at the mix rate (no resampling) holding a constant level.
std::shared_ptr<Voice> constantVoice(Mixer& mixer, size_t frames, int16_t level = 16384) {
    // The ring has 16 frames more than written, so the whole block fits. sourceEnded says nothing
    // more will come, so running out ends the voice rather than counting an underrun.
    auto v = std::make_shared<Voice>(1, 48000, frames + 16);
    std::vector<int16_t> samples(frames, level);
    v->ring.write(samples.data(), samples.size());
    v->sourceEnded.store(true);
    mixer.add(v);
    return v;
}

// Sized for two channels, as every setFormat here asks. The stamp passed is always 1, which
// firstOutputAt reads back when a stamp was requested.
std::vector<float> render(Mixer& mixer, size_t frames) {
    std::vector<float> out(frames * 2);
    mixer.render(out.data(), frames, 1);
    return out;
}

} // namespace

TEST(Mixer, PlaysExactlyFromTheFirstSampleAndSpreadsMono) {
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    auto v = constantVoice(mixer, 1000);
    v->state.store(PlayState::Playing);
    auto out = render(mixer, 480);
    // A mono 16384 is expected as 0.5 on left and right from frame 0. Index 959 is the right
    // sample of frame 479, the block's last.
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[959], 0.5f);
    EXPECT_EQ(v->position.load(), 480u);
    EXPECT_EQ(v->firstOutputAt.load(), 0); // nobody asked for a stamp
}

TEST(Mixer, StopFadesOverAFewMillisecondsAndKeepsThePosition) {
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    auto v = constantVoice(mixer, 4000);
    v->state.store(PlayState::Playing);
    render(mixer, 480);
    v->state.store(PlayState::Stopped);
    auto out = render(mixer, 480);
    // 48000 x 0.004 = 192 frames.
    const size_t fade = size_t(48000 * Mixer::kFadeSeconds);
    EXPECT_GT(out[0], 0.45f);
    // Frame 96, halfway through the fade, must already be well below 0.5.
    EXPECT_LT(out[(fade / 2) * 2], 0.3f);
    for (size_t i = fade; i < 480; ++i)
        EXPECT_EQ(out[i * 2], 0.0f);
    // Only the fade was taken from the stream.
    EXPECT_EQ(v->position.load(), 480u + fade);
    EXPECT_FALSE(v->audible);
    // Resuming mid-stream ramps up rather than jumping.
    v->fadeIn = true;
    v->state.store(PlayState::Playing);
    out = render(mixer, 480);
    EXPECT_LT(out[0], 0.05f);
    EXPECT_FLOAT_EQ(out[400 * 2], 0.5f);
}

TEST(Mixer, VolumeChangesWithinTheNextBlock) {
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    auto v = constantVoice(mixer, 4000);
    v->state.store(PlayState::Playing);
    render(mixer, 480);
    v->volume.store(0.5f);
    auto out = render(mixer, 480);
    // Voice volume 0.5 on a 0.5 level gives 0.25 by the block's end. Master 0.5 on top gives 0.125
    // from the next block's first frame.
    EXPECT_NEAR(out[479 * 2], 0.25f, 1e-6);
    mixer.setMasterVolume(0.5f);
    out = render(mixer, 480);
    EXPECT_NEAR(out[0], 0.125f, 1e-6);
}

TEST(Mixer, EndsAtTheEndAndCountsUnderrunsOnlyWhileDecodingLags) {
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    // 300 frames with the source ended: frame 299 sounds and frame 300 is silent. The voice stops
    // at position 300 and no underrun is counted.
    auto ended = constantVoice(mixer, 300);
    ended->state.store(PlayState::Playing);
    auto out = render(mixer, 480);
    EXPECT_EQ(ended->state.load(), PlayState::Stopped);
    EXPECT_EQ(ended->position.load(), 300u);
    EXPECT_EQ(out[299 * 2], 0.5f);
    EXPECT_EQ(out[300 * 2], 0.0f);
    EXPECT_EQ(mixer.underruns(), 0u);

    // An empty ring without sourceEnded counts one underrun, and the voice stays Playing.
    auto starving = std::make_shared<Voice>(1, 48000, 1000);
    mixer.add(starving);
    starving->state.store(PlayState::Playing);
    render(mixer, 480);
    EXPECT_EQ(starving->state.load(), PlayState::Playing);
    EXPECT_EQ(mixer.underruns(), 1u);
}

TEST(Mixer, ReleasedVoicesFinishAndAreReaped) {
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    auto v = constantVoice(mixer, 4000);
    v->state.store(PlayState::Playing);
    render(mixer, 480);
    mixer.release(*v);
    EXPECT_FALSE(v->finished.load()); // it sounds, so it fades out first
    render(mixer, 480);
    // One 480-frame render covers the 192-frame fade. reap then drops the mixer's reference,
    // leaving use_count at 1.
    EXPECT_TRUE(v->finished.load());
    mixer.reap();
    EXPECT_EQ(v.use_count(), 1);
}

TEST(Mixer, AVoiceThatNeverSoundedIsDoneAsSoonAsItIsReleased) {
    // No render has to run for it: the output may be at rest.
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    auto v = constantVoice(mixer, 4000);
    // The voice was never set Playing, so release finishes it with no render.
    mixer.release(*v);
    EXPECT_TRUE(v->finished.load());
    mixer.reap();
    EXPECT_EQ(v.use_count(), 1);
}

TEST(Mixer, SaysWhetherAnythingSoundedUntilTheLastFadeHasEnded) {
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    auto v = constantVoice(mixer, 4000);
    render(mixer, 480);
    EXPECT_FALSE(mixer.soundedLastRender());
    v->state.store(PlayState::Playing);
    render(mixer, 480);
    EXPECT_TRUE(mixer.soundedLastRender());
    // Pausing fades within the next block, so at its end nothing sounds.
    v->state.store(PlayState::Paused);
    render(mixer, 480); // the fade
    EXPECT_FALSE(mixer.soundedLastRender());
}

TEST(Mixer, ResamplesToTheMixRateAndFillsTheSpectrumHistory) {
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    // Stereo at 44100 Hz against a 48000 Hz mix needs resampling. The ring holds one second.
    auto v = std::make_shared<Voice>(2, 44100, 44100);
    std::vector<int16_t> tone(44100 * 2);
    for (size_t i = 0; i < 44100; ++i)
        tone[i * 2] = tone[i * 2 + 1] =
            int16_t(16000 * std::sin(2 * 3.14159265358979 * 3000 * double(i) / 44100));
    v->ring.write(tone.data(), tone.size());
    mixer.add(v);
    v->awaitingFirstOutput.store(true);
    v->state.store(PlayState::Playing);
    for (int i = 0; i < 10; ++i)
        render(mixer, 480);
    EXPECT_EQ(v->firstOutputAt.load(), 1);
    // 4800 output frames at 48 kHz take 4800 x 44100 / 48000 = 4410 source frames, checked to
    // within 40.
    EXPECT_NEAR(double(v->position.load()), 4800.0 * 44100 / 48000, 40.0);
    // 48000 / 256 gives 187.5 Hz per bin, and 3000 / 187.5 = 16.
    float history[kFftSize], bins[kFftBins];
    ASSERT_TRUE(v->readHistory(history));
    spectrum256(history, bins);
    EXPECT_EQ(std::max_element(bins, bins + kFftBins) - bins, 16); // 3 kHz at 48 kHz / 256
}

TEST(Mixer, StopFadeFallsLinearlyToSilenceThenStopsTheChannel) {
    // 48 kHz, 100 ms fade = 4800 frames, rendered in blocks of 480.
    Mixer mixer;
    mixer.setFormat(48000, 2, 480);
    auto v = constantVoice(mixer, 20000);
    v->state.store(PlayState::Playing);
    render(mixer, 480);
    // 100 ms at 48 kHz is a 4800-frame fade, spread over ten of the twelve blocks rendered next.
    // Only the left channel is kept.
    v->fadeOutMs.store(100);
    std::vector<float> faded;
    for (int block = 0; block < 12; ++block) {
        const auto out = render(mixer, 480);
        for (size_t i = 0; i < 480; ++i) faded.push_back(out[i * 2]);
    }
    // Sample-accurate: frame k of the fade is 0.5 * (1 - (k + 1) / 4800); nothing after it.
    for (size_t k : {0u, 1199u, 2399u, 3599u, 4798u})
        EXPECT_NEAR(faded[k], 0.5f * (1.0f - float(k + 1) / 4800.0f), 1e-4f) << k;
    // From frame 4799, where 1 - 4800/4800 reaches zero, every sample is exactly zero.
    for (size_t k = 4799; k < faded.size(); ++k) ASSERT_EQ(faded[k], 0.0f) << k;
    EXPECT_EQ(v->state.load(), PlayState::Stopped);
    EXPECT_FALSE(v->audible);
    // Playing again from the top is at full level, with no fade left over.
    v->state.store(PlayState::Playing);
    EXPECT_FLOAT_EQ(render(mixer, 480)[0], 0.5f);
}

TEST(Mixer, StopOrFreeDuringAFadeGlidesDownFromTheFadedLevel) {
    // Runs once with a plain stop and once with release; only release marks the voice finished.
    for (const bool freeIt : {false, true}) {
        Mixer mixer;
        mixer.setFormat(48000, 2, 480);
        auto v = constantVoice(mixer, 20000);
        v->state.store(PlayState::Playing);
        render(mixer, 480);
        v->fadeOutMs.store(100);
        render(mixer, 480);
        render(mixer, 480); // 960 of 4800 frames: level 0.4
        // Either way the 192-frame fade must start no higher than the faded 0.4 (0.5 x 0.8) and
        // reach zero by frame 192.
        if (freeIt) mixer.release(*v);
        else v->state.store(PlayState::Stopped);
        const auto out = render(mixer, 480);
        EXPECT_LE(out[0], 0.5f * 0.8f + 1e-4f) << freeIt; // never back up to the unfaded level
        const size_t fade = size_t(48000 * Mixer::kFadeSeconds);
        for (size_t i = fade; i < 480; ++i) ASSERT_EQ(out[i * 2], 0.0f) << freeIt << " " << i;
        EXPECT_FALSE(v->audible);
        EXPECT_EQ(v->finished.load(), freeIt);
    }
}
