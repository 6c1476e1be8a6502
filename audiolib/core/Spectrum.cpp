/*
 * Computes the magnitude spectrum of one block of kFftSize real samples. The samples are
 * Hann-windowed, placed in bit-reversed order and transformed by an in-place radix-2 FFT; the
 * scaled magnitudes of the first kFftBins bins are written to out. The window, twiddle factors and
 * permutation are built once, on first use, in a function-local static.
 */
#include "audiolib/core/Spectrum.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace audiolib {
namespace {


struct Tables {
    float window[kFftSize];
    std::complex<float> twiddle[kFftSize / 2];
    unsigned reversed[kFftSize];
    Tables() {
        for (size_t i = 0; i < kFftSize; ++i)
            window[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kFftSize));
        for (size_t i = 0; i < kFftSize / 2; ++i)
            twiddle[i] = std::polar(1.0f, float(-2 * std::numbers::pi * i / kFftSize));
        for (unsigned i = 0; i < kFftSize; ++i) {
            unsigned r = 0;
            // Reverses the low log2(kFftSize) bits of i, so the tables assume a power-of-two size;
            // with 8 points, 1 (001) maps to 4 (100).
            for (unsigned b = 1, v = i; b < kFftSize; b <<= 1, v >>= 1)
                r = (r << 1) | (v & 1);
            reversed[i] = r;
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

void spectrum256(const float* samples, float* out) noexcept {
    const Tables& t = tables();
    std::complex<float> a[kFftSize];
    for (size_t i = 0; i < kFftSize; ++i)
        a[t.reversed[i]] = samples[i] * t.window[i];
    for (size_t len = 2; len <= kFftSize; len <<= 1) {
        // A block of len points uses every stride-th twiddle of the full-size table.
        const size_t stride = kFftSize / len;
        for (size_t i = 0; i < kFftSize; i += len) {
            for (size_t j = 0; j < len / 2; ++j) {
                const auto w = t.twiddle[j * stride] * a[i + j + len / 2];
                a[i + j + len / 2] = a[i + j] - w;
                a[i + j] += w;
            }
        }
    }
    // The Hann window halves a sine's peak; a real sine splits between the
    // positive and negative bin: 4 / N brings the peak back to its amplitude.
    const float scale = 4.0f / kFftSize;
    for (size_t i = 0; i < kFftBins; ++i)
        out[i] = std::abs(a[i]) * scale;
}

} // namespace audiolib
