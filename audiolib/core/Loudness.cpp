/*
 * Measures the integrated loudness and true peak of interleaved audio. Each sample goes through a
 * per-channel two-stage weighting filter, is squared and scaled by its channel weight, and is
 * summed into 100 ms sub-blocks. From the fourth sub-block on, each one that closes yields a 400
 * ms block (sharing three sub-blocks with the one before). The block's loudness, if above the
 * absolute gate, goes into a histogram of hundredth-LU bins. integratedLufs reads the histogram
 * twice: once to set the relative gate, then to average the blocks above it. A 4x oversampler
 * tracks the highest magnitude for truePeakDb.
 */
#include "audiolib/core/Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace audiolib {
namespace {

constexpr double kBlockOffset = -0.691; // makes a 997 Hz full-scale sine on one channel read -3.01
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;
// Bin b starts at -70 + b / 100 LU, so a block at -23.004 lands in bin 4699.
constexpr double kBinLow = -70.0;
constexpr double kBinsPerLu = 100.0;
constexpr int kTaps = 16;

// The oversampler's three in-between phases (the fourth is the sample
// itself): a Blackman-windowed sinc at the source's Nyquist frequency, each
// phase normalised to unit gain at DC.
struct Oversampler {
    float h[3][kTaps];
    Oversampler() {
        constexpr double halfWidth = kTaps / 2;
        for (int p = 1; p <= 3; ++p) {
            double sum = 0;
            double raw[kTaps];
            for (int k = 0; k < kTaps; ++k) {
                // With u = 7 + p/4 - k, the point lies p/4 of a sample after tap 7: p = 2 is
                // midway between history[7] and history[8].
                const double u = (kTaps / 2 - 1) + p / 4.0 - k; // from the point to tap k
                const double sinc = u == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
                const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * u / halfWidth) + 0.08 * std::cos(2 * std::numbers::pi * u / halfWidth);
                raw[k] = sinc * w;
                sum += raw[k];
            }
            // Dividing by the sum makes a constant signal interpolate to itself.
            for (int k = 0; k < kTaps; ++k) h[p - 1][k] = float(raw[k] / sum);
        }
    }
};

const Oversampler& oversampler() {
    // Built once on first use; a local static's initialisation is thread-safe in C++.
    static const Oversampler table;
    return table;
}

double loudnessOf(double energy) {
    // Zero energy gives -infinity, which the absolute gate in addBlock rejects.
    return energy > 0 ? kBlockOffset + 10.0 * std::log10(energy) : -std::numeric_limits<double>::infinity();
}

} // namespace

std::vector<double> channelWeights(int channels, uint32_t channelMask) {
    constexpr uint32_t kLfe = 0x8, kSurrounds = 0x10 | 0x20 | 0x200 | 0x400;
    std::vector<double> weights;
    // Without a mask, the fourth of more than two channels gets 0 and the fifth and sixth of more
    // than four get 1.41, the weights the mask branch gives kLfe and kSurrounds.
    if (channelMask == 0) {
        for (int c = 0; c < channels; ++c) {
            double g = 1.0;
            if (channels > 2 && c == 3) g = 0.0;
            if (channels > 4 && (c == 4 || c == 5)) g = 1.41;
            weights.push_back(g);
        }
        return weights;
    }
    // The channels take the mask's positions lowest bit first; channels beyond them count as fronts.
    uint32_t rest = channelMask;
    for (int c = 0; c < channels; ++c) {
        // This isolates the lowest set bit and the next line clears it; mask 0x3F gives weights 1,
        // 1, 1, 0, 1.41, 1.41. Once the bits run out, position is 0 and the weight is 1.
        const uint32_t position = rest & (~rest + 1);
        rest &= rest - 1;
        weights.push_back(position == kLfe ? 0.0 : (position & kSurrounds) ? 1.41 : 1.0);
    }
    return weights;
}

std::vector<double> playedWeights(int channels, uint32_t channelMask, int outputChannels) {
    outputChannels = std::max(1, outputChannels);
    // A mono source is heard on every output channel, so each output channel counts with weight 1:
    // mono on stereo gives {1, 1}.
    if (channels <= 1) return std::vector<double>(size_t(outputChannels), 1.0);
    std::vector<double> weights = channelWeights(channels, channelMask);
    // This only shrinks the list: channels past the output's count go unheard, so 5.1 played on
    // stereo keeps the first two weights.
    weights.resize(size_t(std::min(channels, outputChannels)));
    return weights;
}

LoudnessMeter::LoudnessMeter(int channels, uint32_t sampleRate, bool monoAsStereo)
    : LoudnessMeter(channelWeights(std::max(1, channels), 0), sampleRate) {
    // A mono source played on two speakers counts its energy twice.
    if (channels_ == 1 && monoAsStereo) weights_[0] = 2.0;
}

LoudnessMeter::LoudnessMeter(std::vector<double> weights, uint32_t sampleRate)
    : channels_(std::max<int>(1, int(weights.size()))), rate_(std::max<uint32_t>(1, sampleRate)),
      weights_(std::move(weights)), state_(size_t(channels_)), binCount_(kBins, 0), binEnergy_(kBins, 0.0) {
    // channels_ was already made 1, so this keeps weights_ the same size as state_.
    if (weights_.empty()) weights_.push_back(1.0);
    // The K-weighting's two stages designed for this rate by the bilinear
    // transform of their analogue prototypes: a shelf of about +4 dB above
    // 1.5 kHz (the head's effect), then a high pass near 38 Hz.
    const double fs = rate_;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // The shelf frequency is capped at 0.49 of the rate so tan() stays short of its pole at
        // half the rate; without the cap, rates below about 3.4 kHz would pass it.
        const double k = std::tan(std::numbers::pi * std::min(f0, fs * 0.49) / fs);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        // Dividing by a0 makes the leading denominator term 1; weighted() reads the terms as b0,
        // b1, b2, a1, a2.
        shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        highPass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    // The first sub-block ends after rate / 10 frames, rounded: 4410 at 44.1 kHz.
    subEnd_ = uint64_t(std::llround(rate_ / 10.0));
}

double LoudnessMeter::weighted(int channel, double x) noexcept {
    ChannelState& st = state_[size_t(channel)];
    const Biquad* stages[2] = {&shelf_, &highPass_};
    for (int s = 0; s < 2; ++s) {
        const Biquad& f = *stages[s];
        // This is the transposed direct form: the output is b0 * x plus the first state, and the
        // two states carry past inputs and outputs to the next sample. The shelf runs before the
        // high pass.
        const double y = f.b0 * x + st.z1[s];
        st.z1[s] = f.b1 * x - f.a1 * y + st.z2[s];
        st.z2[s] = f.b2 * x - f.a2 * y;
        x = y;
    }
    return x;
}

void LoudnessMeter::oversamplePeak(ChannelState& st, float x) noexcept {
    // The history keeps the last kTaps samples, with the newest at the end.
    std::copy(st.history.begin() + 1, st.history.end(), st.history.begin());
    st.history[kTaps - 1] = x;
    // The sample itself is the fourth phase; the three interpolated points lie between older
    // samples.
    double peak = std::fabs(double(x));
    const Oversampler& os = oversampler();
    for (int p = 0; p < 3; ++p) {
        float y = 0;
        for (int k = 0; k < kTaps; ++k) y += os.h[p][k] * st.history[size_t(k)];
        peak = std::max(peak, double(std::fabs(y)));
    }
    truePeak_ = std::max(truePeak_, peak);
}

void LoudnessMeter::add(const float* in, size_t frames) noexcept {
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels_; ++c) {
            const float x = in[i * size_t(channels_) + size_t(c)];
            // The true peak is measured on the raw sample; loudness uses the weighted one.
            oversamplePeak(state_[size_t(c)], x);
            const double y = weighted(c, x);
            sum += weights_[size_t(c)] * y * y;
        }
        curEnergy_ += sum;
        ++curFrames_;
        // frames_ counts every frame since construction, and subEnd_ is the absolute count at
        // which the current sub-block closes.
        if (++frames_ == subEnd_) endSubBlock();
    }
}

void LoudnessMeter::addPcm16(const int16_t* in, size_t frames) noexcept {
    float buf[1024];
    // Conversion runs in chunks of at most 1024 samples (512 stereo frames); the scale maps -32768
    // to -1.0.
    const size_t per = std::max<size_t>(1, sizeof(buf) / sizeof(buf[0]) / size_t(channels_));
    while (frames > 0) {
        const size_t n = std::min(per, frames);
        for (size_t i = 0; i < n * size_t(channels_); ++i) buf[i] = in[i] * (1.0f / 32768.0f);
        add(buf, n);
        in += n * size_t(channels_);
        frames -= n;
    }
}

void LoudnessMeter::endSubBlock() noexcept {
    // Slots 0 to 3 run from oldest to newest; the rotation drops the oldest sub-block.
    std::rotate(subEnergy_.begin(), subEnergy_.begin() + 1, subEnergy_.end());
    std::rotate(subFrames_.begin(), subFrames_.begin() + 1, subFrames_.end());
    subEnergy_[3] = curEnergy_;
    subFrames_[3] = curFrames_;
    curEnergy_ = 0;
    curFrames_ = 0;
    subCount_ = std::min(4, subCount_ + 1);
    ++subIndex_;
    // Boundaries on the exact tenths of a second, for rates that are not multiples of 10.
    subEnd_ = uint64_t(std::llround((subIndex_ + 1) * (rate_ / 10.0)));
    // Before four sub-blocks have closed there is no full block yet.
    if (subCount_ < 4) return;
    double energy = 0;
    uint64_t n = 0;
    for (int s = 0; s < 4; ++s) {
        energy += subEnergy_[size_t(s)];
        n += subFrames_[size_t(s)];
    }
    anyBlock_ = true;
    // Dividing by the true frame count gives the mean energy per frame, since sub-blocks can
    // differ by one frame.
    addBlock(energy / double(n));
}

void LoudnessMeter::addBlock(double energy) noexcept {
    const double l = loudnessOf(energy);
    // Written as a negation so that -infinity and NaN both fail, keeping silent blocks out.
    if (!(l > kAbsoluteGate)) return;
    // Truncation puts -23.004 in bin (46.996 * 100) = 4699. Blocks outside the range are clamped
    // into an end bin, which still keeps their exact energy.
    const int bin = std::clamp(int((l - kBinLow) * kBinsPerLu), 0, kBins - 1);
    ++binCount_[size_t(bin)];
    // Each bin stores the sum of its blocks' exact energies, so the averages use true energies;
    // the bin only decides the gating.
    binEnergy_[size_t(bin)] += energy;
}

double LoudnessMeter::integratedLufs() const noexcept {
    if (!anyBlock_) {
        // Shorter than a block: the whole of it is the one block.
        if (frames_ == 0) return kSilentLufs;
        double energy = curEnergy_;
        // Before the first block, the closed sub-blocks sit in the last subCount_ slots and the
        // rest is in curEnergy_, together covering frames_ frames.
        for (int s = 4 - subCount_; s < 4; ++s) energy += subEnergy_[size_t(s)];
        const double l = loudnessOf(energy / double(frames_));
        return l > kAbsoluteGate ? l : kSilentLufs;
    }
    double energy = 0;
    uint64_t count = 0;
    for (int b = 0; b < kBins; ++b) {
        energy += binEnergy_[size_t(b)];
        count += binCount_[size_t(b)];
    }
    if (count == 0) return kSilentLufs;
    // The relative gate is the mean loudness of every block above the absolute gate, minus 10 LU.
    const double relativeGate = loudnessOf(energy / double(count)) + kRelativeGate;
    energy = 0;
    count = 0;
    for (int b = 0; b < kBins; ++b) {
        // Gating works by bin centre, so a whole bin is kept or dropped: bin 4699's centre is
        // -23.005.
        const double centre = kBinLow + (b + 0.5) / kBinsPerLu;
        if (centre <= relativeGate) continue;
        energy += binEnergy_[size_t(b)];
        count += binCount_[size_t(b)];
    }
    return count ? loudnessOf(energy / double(count)) : kSilentLufs;
}

double LoudnessMeter::truePeakDb() const noexcept {
    // A peak of 1.0 reads 0 dB; no signal reads -infinity.
    return truePeak_ > 0 ? 20.0 * std::log10(truePeak_) : -std::numeric_limits<double>::infinity();
}

} // namespace audiolib
