/*
 * Checks the resampler against ideal sines. run streams a sine, with the second channel inverted,
 * pushing at most 97 frames at a time as inputWanted asks and pulling 113-frame chunks. Once all
 * input is in, it appends the zero tail, and it stops at the first empty pull. The tests check
 * output length and signal-to-noise against the ideal sine, the removal of a tone above the
 * output's Nyquist frequency, and that reset discards earlier input.
 */
#include "audiolib/core/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace audiolib;

namespace {

// Streams a sine through the resampler in odd-sized chunks and returns the
// output.
std::vector<float> run(uint32_t inRate, uint32_t outRate, double freq, size_t inFrames, int channels) {
    Resampler r;
    // Pushes of at most 97 frames stay well under the 300 frames the buffer is sized for.
    r.configure(channels, inRate, outRate, 300);
    std::vector<float> in(inFrames * channels);
    for (size_t i = 0; i < inFrames; ++i)
        for (int c = 0; c < channels; ++c)
            in[i * channels + c] = float(0.5 * std::sin(2 * std::numbers::pi * freq * i / inRate)) * (c ? -1 : 1);
    std::vector<float> out;
    size_t fed = 0;
    std::vector<float> chunk(113 * channels);
    bool tail = false;
    while (true) {
        size_t want = r.inputWanted(113);
        while (want > 0 && fed < inFrames) {
            size_t n = std::min({want, inFrames - fed, size_t(97)});
            size_t took = r.push(&in[fed * channels], n);
            fed += took;
            want -= took;
            // A refused push ends the inner loop instead of spinning on it.
            if (took == 0) break;
        }
        if (fed == inFrames && !tail) {
            r.pushTail();
            tail = true;
        }
        size_t got = r.pull(chunk.data(), 113);
        out.insert(out.end(), chunk.begin(), chunk.begin() + got * channels);
        if (got == 0) break;
    }
    return out;
}

} // namespace

TEST(Resampler, SineSurvivesConversionCleanly) {
    struct Case {
        uint32_t in, out;
        double freq;
    };
    for (Case c : {Case{44100, 48000, 440}, Case{44100, 48000, 15000}, Case{48000, 44100, 1000},
                   Case{22050, 48000, 5000}, Case{8000, 48000, 440}, Case{96000, 44100, 10000}}) {
        // Half a second of input at each rate.
        const size_t inFrames = c.in / 2;
        auto out = run(c.in, c.out, c.freq, inFrames, 2);
        const size_t outFrames = out.size() / 2;
        // Length follows the ratio.
        EXPECT_NEAR(double(outFrames), double(inFrames) * c.out / c.in, 20.0) << c.in << "->" << c.out;
        // Compare with the ideal sine away from the edges; the output is aligned
        // with the input (no delay).
        double err = 0, sig = 0;
        // Skips 200 frames at each end, where the silent history and the zero tail blur the sine.
        for (size_t i = 200; i + 200 < outFrames; ++i) {
            const double ideal = 0.5 * std::sin(2 * std::numbers::pi * c.freq * i / c.out);
            // The second channel was fed the inverted sine, so its error is the output plus the
            // ideal value.
            err += (out[i * 2] - ideal) * (out[i * 2] - ideal) +
                   (out[i * 2 + 1] + ideal) * (out[i * 2 + 1] + ideal);
            sig += 2 * ideal * ideal;
        }
        const double snr = 10 * std::log10(sig / err);
        EXPECT_GT(snr, 70.0) << c.in << "->" << c.out << " at " << c.freq;
    }
}

TEST(Resampler, RemovesWhatWouldAlias) {
    // 30 kHz cannot exist at 44.1 kHz output: it must vanish, not fold to 14.1 kHz.
    auto out = run(96000, 44100, 30000, 48000, 1);
    double energy = 0;
    for (size_t i = 200; i + 200 < out.size(); ++i)
        energy += out[i] * out[i];
    energy /= double(out.size() - 400);
    // A sine of amplitude 0.5 has a mean power of 0.125, so this is the residue in dB relative to
    // the input tone.
    EXPECT_LT(10 * std::log10(energy / 0.125), -70.0);
}

TEST(Resampler, ResetForgetsHistory) {
    Resampler r;
    r.configure(1, 44100, 48000, 64);
    std::vector<float> ones(64, 1.0f), out(64);
    r.push(ones.data(), 64);
    r.pull(out.data(), 64);
    r.reset();
    std::vector<float> zeros(64, 0.0f);
    r.push(zeros.data(), 64);
    // After reset only zeros are buffered, so any nonzero output could only come from the ones
    // pushed before.
    size_t n = r.pull(out.data(), 32);
    ASSERT_GT(n, 0u);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(out[i], 0.0f);
}
