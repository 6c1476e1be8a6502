// How loud a piece of audio is, as broadcast loudness meters read it
// (ITU-R BS.1770-4, the measure EBU R128 builds on): K-weighted mean square in
// 400 ms blocks every 100 ms, gated at -70 LUFS and then 10 LU under the mean
// of the blocks that passed, plus the true peak from 4x oversampling.
// Fed in pieces of any size; memory stays the same however long the audio is
// (block energies are kept in a fine histogram, not one by one).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audiolib {

// Loudness for audio with no block above the absolute gate (silence).
inline constexpr double kSilentLufs = -1.0e9;

// The weight each channel of a file counts with, by its speaker position: the surrounds (back and side)
// 1.41, the LFE 0, every other 1. `channelMask` holds the positions as WAVE_FORMAT_EXTENSIBLE writes them
// (bit 0 front left, 3 LFE, 4-5 back, 9-10 side, in channel order); without one, the WAVE order L, R, C,
// LFE, Ls, Rs is assumed.
std::vector<double> channelWeights(int channels, uint32_t channelMask);

// The weights of what the mixer plays of such a file on an output of `outputChannels`: channel c of the
// file sounds on output channel c (those beyond the output are not heard), a mono file on every one.
std::vector<double> playedWeights(int channels, uint32_t channelMask, int outputChannels);

class LoudnessMeter {
  public:
    // channels: interleaved channels fed in. monoAsStereo: a mono source is
    // heard on two loudspeakers, so it counts twice (reads 3 dB above the same
    // signal on one channel alone), as the program plays it.
    LoudnessMeter(int channels, uint32_t sampleRate, bool monoAsStereo = false);
    // One channel per weight (at least one).
    LoudnessMeter(std::vector<double> weights, uint32_t sampleRate);

    void add(const float* interleaved, size_t frames) noexcept;
    void addPcm16(const int16_t* interleaved, size_t frames) noexcept;

    // Integrated loudness in LUFS of what has been fed, or kSilentLufs. Audio
    // shorter than one block is measured as one block over all it has.
    double integratedLufs() const noexcept;
    // The highest absolute sample value, oversampled 4x (linear, 1.0 = full scale).
    double truePeak() const noexcept { return truePeak_; }
    // The same in dB; -inf for silence.
    double truePeakDb() const noexcept;
    uint64_t frames() const noexcept { return frames_; }

  private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    struct ChannelState {
        double z1[2] = {}, z2[2] = {}; // two stages, transposed direct form II
        std::array<float, 16> history{}; // last samples for the oversampler
    };
    static constexpr int kBins = 10000; // 0.01 LU from -70 to +30 LUFS

    double weighted(int channel, double x) noexcept;
    void endSubBlock() noexcept;
    void addBlock(double energy) noexcept;
    void oversamplePeak(ChannelState& st, float x) noexcept;

    int channels_;
    uint32_t rate_;
    std::vector<double> weights_;
    Biquad shelf_{}, highPass_{};
    std::vector<ChannelState> state_;

    // Sub-blocks of 100 ms: the weighted channel sum of squares of each of
    // the last four, and how many frames each held.
    std::array<double, 4> subEnergy_{};
    std::array<uint64_t, 4> subFrames_{};
    int subCount_ = 0; // sub-blocks completed so far, capped at 4
    double curEnergy_ = 0;
    uint64_t curFrames_ = 0;
    uint64_t subIndex_ = 0;     // index of the sub-block being filled
    uint64_t subEnd_ = 0;       // frame at which it ends
    uint64_t frames_ = 0;
    bool anyBlock_ = false;

    std::vector<uint32_t> binCount_;
    std::vector<double> binEnergy_;
    double truePeak_ = 0;
};

} // namespace audiolib
