/*
 * Converts interleaved float audio from one rate to another with a windowed-sinc filter.
 * ResampleKernel::get builds one table per rate pair, with one filter row for each evenly spaced
 * fractional offset. Resampler keeps input frames behind a fractional read position pos_. For each
 * output frame, pull blends two adjacent rows and then advances pos_ by inRate / outRate. Callers
 * alternate push, sized by inputWanted, with pull. reset returns to a silent history, and pushTail
 * feeds zeros so the last real frames can still be reached.
 */
#include "audiolib/core/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>

namespace audiolib {
namespace {

// Uses the power series of I0: each term is the previous one times (x / 2k)^2, and summing stops
// once a term falls below 1e-12 of the total, or after 39 terms.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

constexpr double kBeta = 8.6;

} // namespace

// The static mutex and cache are shared by every caller, so each rate pair is built once; later
// resamplers read the same const table without locking.
std::shared_ptr<const ResampleKernel> ResampleKernel::get(uint32_t inRate, uint32_t outRate) {
    static std::mutex lock;
    static std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<const ResampleKernel>> cache;
    std::lock_guard guard(lock);
    auto& slot = cache[{inRate, outRate}];
    if (slot) return slot;

    auto k = std::make_shared<ResampleKernel>();
    // Cut-off relative to the input rate; downsampling must also keep out
    // what would fold back around the output's Nyquist frequency.
    const double cutoff = 0.5 * std::min(1.0, double(outRate) / inRate) * 0.91;
    const double norm = besselI0(kBeta);
    // The extra row, at a fractional offset of exactly 1, lets pull interpolate past the last
    // phase without reading beyond the table.
    k->table.resize(size_t(kPhases + 1) * kTaps);
    for (int p = 0; p <= kPhases; ++p) {
        const double frac = double(p) / kPhases;
        double sum = 0;
        float* row = &k->table[size_t(p) * kTaps];
        for (int j = 0; j < kTaps; ++j) {
            const double d = frac + kHalfTaps - 1 - j; // distance from output point to tap
            const double x = 2 * cutoff * d;
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double r = d / kHalfTaps;
            const double w = std::fabs(r) >= 1 ? 0 : besselI0(kBeta * std::sqrt(1 - r * r)) / norm;
            row[j] = float(2 * cutoff * sinc * w);
            sum += row[j];
        }
        // Unity gain at DC for every phase keeps low frequencies ripple-free.
        for (int j = 0; j < kTaps; ++j)
            row[j] = float(row[j] / sum);
    }
    slot = k;
    return slot;
}

void Resampler::configure(int channels, uint32_t inRate, uint32_t outRate, size_t maxInputChunk) {
    channels_ = channels;
    inRate_ = inRate;
    outRate_ = outRate;
    step_ = double(inRate) / outRate;
    if (!passthrough()) kernel_ = ResampleKernel::get(inRate, outRate);
    capacityFrames_ = maxInputChunk + 2 * ResampleKernel::kTaps + 4;
    buf_.assign(capacityFrames_ * channels_, 0.0f);
    reset();
}

void Resampler::reset() noexcept {
    // Start with a history of silence so the first output sits on the first
    // input frame.
    frames_ = ResampleKernel::kHalfTaps - 1;
    std::fill(buf_.begin(), buf_.end(), 0.0f);
    pos_ = double(frames_);
}

// Counts the frames still needed to produce outFrames more outputs: the floor of the position
// reached, plus kHalfTaps + 1 frames of lookahead, minus what is buffered. For example, pos_ 10.0,
// step 0.91875 and 113 outputs reach 113.82, so frames up to 113 + kHalfTaps + 1 must be present.
size_t Resampler::inputWanted(size_t outFrames) const noexcept {
    const double lastPos = pos_ + step_ * double(outFrames);
    const double needEnd = std::floor(lastPos) + ResampleKernel::kHalfTaps + 1;
    return needEnd > double(frames_) ? size_t(needEnd - double(frames_)) : 0;
}

size_t Resampler::push(const float* in, size_t frames) noexcept {
    // Drop history no longer reachable by the kernel.
    const size_t keepFrom = size_t(std::max(0.0, std::floor(pos_) - ResampleKernel::kHalfTaps + 1));
    // Compacts only when the new frames would not fit and some history can go; pos_ drops by the
    // same count, so it still names the same frame.
    if (keepFrom > 0 && frames_ + frames > capacityFrames_) {
        std::memmove(buf_.data(), buf_.data() + keepFrom * channels_,
                     (frames_ - keepFrom) * channels_ * sizeof(float));
        frames_ -= keepFrom;
        pos_ -= double(keepFrom);
    }
    // Frames that still do not fit are refused, and the return value tells the caller how many to
    // push again later.
    frames = std::min(frames, capacityFrames_ - frames_);
    std::memcpy(buf_.data() + frames_ * channels_, in, frames * channels_ * sizeof(float));
    frames_ += frames;
    return frames;
}

void Resampler::pushTail() noexcept {
    static const float zeros[ResampleKernel::kTaps * 8] = {};
    // kHalfTaps + 1 zero frames give the last real frame its full lookahead, so pull can reach it.
    size_t left = ResampleKernel::kHalfTaps + 1;
    while (left > 0) {
        const size_t n = std::min<size_t>(left, sizeof(zeros) / sizeof(float) / channels_);
        if (push(zeros, n) == 0) break;
        left -= n;
    }
}

size_t Resampler::pull(float* out, size_t outFrames) noexcept {
    constexpr int kTaps = ResampleKernel::kTaps;
    constexpr int kHalf = ResampleKernel::kHalfTaps;
    const float* table = kernel_->table.data();
    float coef[kTaps];
    size_t produced = 0;
    while (produced < outFrames) {
        const double fl = std::floor(pos_);
        const size_t i0 = size_t(fl);
        // Stops while the lookahead is missing and keeps pos_, so the next pull resumes at this
        // position once more input arrives.
        if (i0 + kHalf >= frames_) break;
        const double phase = (pos_ - fl) * ResampleKernel::kPhases;
        // The min guards a fraction that rounds up to a full kPhases, so p + 1 is always a valid
        // row and t stays in [0, 1].
        const int p = std::min(int(phase), ResampleKernel::kPhases - 1);
        const float t = float(phase - p);
        const float* r0 = table + size_t(p) * kTaps;
        const float* r1 = r0 + kTaps;
        for (int j = 0; j < kTaps; ++j)
            coef[j] = r0[j] + t * (r1[j] - r0[j]);
        const float* x = buf_.data() + (i0 + 1 - kHalf) * channels_;
        for (int c = 0; c < channels_; ++c) {
            float acc = 0;
            for (int j = 0; j < kTaps; ++j)
                acc += coef[j] * x[j * channels_ + c];
            out[produced * channels_ + c] = acc;
        }
        ++produced;
        pos_ += step_;
    }
    return produced;
}

} // namespace audiolib
