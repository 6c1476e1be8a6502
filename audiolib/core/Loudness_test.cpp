#include "audiolib/core/Loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace audiolib;

namespace {

// One piece of a test signal: a sine (0 Hz: silence) for some seconds at a peak level in dBFS.
struct Piece {
    double hz;
    double seconds;
    double peakDb;
    double phase = 0;
};

std::vector<float> signal(const std::vector<Piece>& pieces, uint32_t rate, int channels) {
    std::vector<float> out;
    for (const Piece& p : pieces) {
        const size_t n = size_t(std::llround(p.seconds * rate));
        const double a = p.hz > 0 ? std::pow(10.0, p.peakDb / 20.0) : 0.0;
        for (size_t i = 0; i < n; ++i) {
            const float x = float(a * std::sin(2 * std::numbers::pi * p.hz * double(i) / rate + p.phase));
            for (int c = 0; c < channels; ++c) out.push_back(x);
        }
    }
    return out;
}

LoudnessMeter measured(const std::vector<float>& audio, uint32_t rate, int channels, bool monoAsStereo = false) {
    LoudnessMeter m(channels, rate, monoAsStereo);
    m.add(audio.data(), audio.size() / size_t(channels));
    return m;
}

} // namespace

// Readings the standard fixes (a 997 Hz full-scale sine on one channel reads -3.01 LUFS; channels add
// as power), and the gates: silence and a quiet stretch under the relative gate leave the reading alone.
TEST(LoudnessMeter, ReadsTheStandardsValues) {
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        int channels;
        bool monoAsStereo;
        double lufs;
    };
    const Case cases[] = {
        {"997 Hz 0 dBFS, one channel", {{997, 5, 0}}, 1, false, -3.01},
        {"997 Hz 0 dBFS, both channels", {{997, 5, 0}}, 2, false, 0.0},
        {"1 kHz -20 dBFS, both channels", {{1000, 5, -20}}, 2, false, -20.0},
        {"1 kHz -20 dBFS mono heard on two speakers", {{1000, 5, -20}}, 1, true, -20.0},
        {"silence before the tone is gated away", {{0, 10, 0}, {1000, 10, -20}}, 2, false, -20.0},
        {"a stretch 20 dB down is under the relative gate", {{1000, 10, -20}, {1000, 10, -40}}, 2, false, -20.0},
        {"a stretch 6 dB down counts", {{1000, 10, -20}, {1000, 10, -26}}, 2, false,
         -0.691 + 10 * std::log10((std::pow(10, -2.0) + std::pow(10, -2.6)) / 2) + 0.691},
        {"shorter than a block: one block of what there is", {{1000, 0.2, -20}}, 2, false, -20.0},
    };
    for (const Case& c : cases) {
        const uint32_t rate = 48000;
        const LoudnessMeter m = measured(signal(c.pieces, rate, c.channels), rate, c.channels, c.monoAsStereo);
        // The K-weighting is +0.69 dB near 1 kHz, not exactly; the transition blocks of the gating cases
        // blur a little more.
        EXPECT_NEAR(m.integratedLufs(), c.lufs, 0.1) << c.what;
    }
}

TEST(LoudnessMeter, SilenceAndNothingReadSilent) {
    const LoudnessMeter none(2, 44100);
    EXPECT_EQ(none.integratedLufs(), kSilentLufs);
    const LoudnessMeter silence = measured(signal({{0, 3, 0}}, 44100, 2), 44100, 2);
    EXPECT_EQ(silence.integratedLufs(), kSilentLufs);
    EXPECT_EQ(silence.truePeak(), 0.0);
    EXPECT_TRUE(std::isinf(silence.truePeakDb()));
    // Under the absolute gate (-70 LUFS) is silence too.
    const LoudnessMeter faint = measured(signal({{1000, 3, -80}}, 44100, 2), 44100, 2);
    EXPECT_EQ(faint.integratedLufs(), kSilentLufs);
    EXPECT_GT(faint.truePeak(), 0.0);
}

// The filters are designed for the rate in use: the same sounds read the same at the rates files come
// in. The bilinear design maps the shelf's frequencies a little differently the lower the rate, which
// shows at telephone rates as a few tenths of a dB (as in other meters that design their filters so).
TEST(LoudnessMeter, ReadsTheSameAtEveryRate) {
    const std::vector<Piece> tones = {{1000, 3, -20}, {100, 3, -12}, {1900, 3, -26}, {40, 2, -10}, {0, 2, 0}};
    const double at48 = measured(signal(tones, 48000, 2), 48000, 2).integratedLufs();
    const struct {
        uint32_t rate;
        double tolerance;
    } cases[] = {{8000, 0.25}, {11025, 0.2}, {22050, 0.06}, {32000, 0.03}, {44100, 0.01}, {96000, 0.03}};
    for (const auto& c : cases)
        EXPECT_NEAR(measured(signal(tones, c.rate, 2), c.rate, 2).integratedLufs(), at48, c.tolerance) << c.rate;
}

TEST(LoudnessMeter, PiecesOfAnySizeGiveTheSameReading) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> audio(44100 * 2 * 4);
    for (float& x : audio) x = noise(rng);
    const LoudnessMeter whole = measured(audio, 44100, 2);
    LoudnessMeter pieces(2, 44100);
    std::uniform_int_distribution<size_t> size(1, 5000);
    for (size_t at = 0; at < audio.size() / 2;) {
        const size_t n = std::min(size(rng), audio.size() / 2 - at);
        pieces.add(audio.data() + at * 2, n);
        at += n;
    }
    EXPECT_DOUBLE_EQ(pieces.integratedLufs(), whole.integratedLufs());
    EXPECT_DOUBLE_EQ(pieces.truePeak(), whole.truePeak());
}

// Peaks between the samples: a sine at a quarter of the rate sampled 45 degrees off its crests has
// samples at 0.707 of its peak; the oversampled reading finds the crest.
TEST(LoudnessMeter, TruePeakFindsPeaksBetweenSamples) {
    struct Case {
        double hz;
        double phase;
        double peakDb;
    };
    const Case cases[] = {
        {11025, std::numbers::pi / 4, 0.0}, {11025, std::numbers::pi / 4, -6.0}, {997, 0.3, -1.0}, {5000, 0.1, -3.0}};
    for (const Case& c : cases) {
        const LoudnessMeter m = measured(signal({{c.hz, 1, c.peakDb, c.phase}}, 44100, 1), 44100, 1);
        EXPECT_NEAR(m.truePeakDb(), c.peakDb, 0.2) << c.hz;
    }
    const LoudnessMeter quarter = measured(signal({{11025, 1, 0.0, std::numbers::pi / 4}}, 44100, 1), 44100, 1);
    EXPECT_GT(quarter.truePeakDb(), -0.2); // the samples alone say -3 dB
}

TEST(LoudnessMeter, Pcm16FeedsLikeFloat) {
    std::vector<int16_t> pcm;
    std::vector<float> asFloat;
    for (int i = 0; i < 48000 * 2; ++i) {
        const auto s = int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0)));
        pcm.push_back(s);
        asFloat.push_back(s / 32768.0f);
    }
    LoudnessMeter a(1, 48000);
    a.addPcm16(pcm.data(), pcm.size());
    EXPECT_DOUBLE_EQ(a.integratedLufs(), measured(asFloat, 48000, 1).integratedLufs());
}

TEST(LoudnessMeter, ChannelsWeighByTheirSpeakerAndCountAsTheMixerPlaysThem) {
    using W = std::vector<double>;
    struct Case {
        const char* what;
        int channels;
        uint32_t mask;
        int output;
        W file, played;
    };
    const Case cases[] = {
        {"stereo, no mask", 2, 0, 2, {1, 1}, {1, 1}},
        {"5.1 in the WAVE order", 6, 0, 6, {1, 1, 1, 0, 1.41, 1.41}, {1, 1, 1, 0, 1.41, 1.41}},
        {"5.1 by its mask (side)", 6, 0x60F, 6, {1, 1, 1, 0, 1.41, 1.41}, {1, 1, 1, 0, 1.41, 1.41}},
        // Quadraphonic: the fourth channel is a back speaker, not the LFE the WAVE order would make it.
        {"quad by its mask", 4, 0x33, 4, {1, 1, 1.41, 1.41}, {1, 1, 1.41, 1.41}},
        {"quad on a stereo output", 4, 0x33, 2, {1, 1, 1.41, 1.41}, {1, 1}},
        {"3.1 by its mask", 4, 0x0F, 4, {1, 1, 1, 0}, {1, 1, 1, 0}},
        {"mono on a stereo output", 1, 0, 2, {1}, {1, 1}},
        {"mono on 6", 1, 0x4, 6, {1}, {1, 1, 1, 1, 1, 1}},
        {"more channels than the mask names", 3, 0x3, 2, {1, 1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channelWeights(c.channels, c.mask), c.file) << c.what;
        EXPECT_EQ(playedWeights(c.channels, c.mask, c.output), c.played) << c.what;
    }
}

TEST(LoudnessMeter, AMeterOfWeightsReadsLikeTheOneItStandsFor) {
    // A mono signal on a pair of weight 1 reads as the mono meter that counts it on two speakers.
    constexpr uint32_t rate = 48000;
    std::vector<float> mono(rate * 2), pair(rate * 4);
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = 0.1f * float(std::sin(2 * 3.141592653589793 * 1000.0 * double(i) / rate));
        pair[2 * i] = pair[2 * i + 1] = mono[i];
    }
    LoudnessMeter asHeard(1, rate, true), weighted(std::vector<double>{1.0, 1.0}, rate);
    asHeard.add(mono.data(), mono.size());
    weighted.add(pair.data(), mono.size());
    EXPECT_NEAR(weighted.integratedLufs(), asHeard.integratedLufs(), 1e-6);
}
