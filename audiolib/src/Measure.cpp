#include "Measure.h"

#include <algorithm>
#include <vector>

#include "Decoder.h"
#include "FileSource.h"
#include "audiolib/core/GainRamp.h"
#include "audiolib/core/Loudness.h"

namespace audiolib {
namespace {

// A piece small enough that a cancel is seen within milliseconds, large
// enough that the decoder's per-call cost does not count.
constexpr size_t kPieceFrames = 8192;

bool cancelled(const volatile int* cancel) {
    return cancel && __atomic_load_n(const_cast<const int*>(cancel), __ATOMIC_ACQUIRE) != 0;
}

double orSilent(double value) {
    return value > BASSX_LOUDNESS_SILENT ? value : BASSX_LOUDNESS_SILENT;
}

} // namespace

bool measureLoudness(const char* utf8Path, const volatile int* cancel, int outputChannels, BASSX_LOUDNESS* result,
                     int& err) {
    if (!utf8Path || !result) {
        err = BASS_ERROR_ILLPARAM;
        return false;
    }
    auto file = FileSource::open(utf8Path, &err);
    if (!file) return false;
    FileSource::ReadFailure readFailed;
    try {
        readFailed = std::make_shared<std::atomic<bool>>(false);
    } catch (...) {
        err = BASS_ERROR_MEM;
        return false;
    }
    file->reportReadFailureTo(readFailed);
    auto decoder = openDecoder(std::move(file), &err, DecoderUse::Measure);
    // A file that stopped reading part-way says nothing of what it holds: an error of its own, not "not audio".
    if (readFailed->load()) {
        err = BASSX_ERROR_READ;
        return false;
    }
    if (!decoder) return false;
    const int channels = decoder->channels();
    outputChannels = std::max(1, outputChannels);
    // Measured as the mixer plays it: the file's channels laid onto the output's as a play lays them, each
    // weighted by the speaker it comes from (a mono file sounds on every output channel).
    LoudnessMeter meter(playedWeights(channels, decoder->channelMask(), outputChannels), decoder->sampleRate());
    std::vector<int16_t> piece(kPieceFrames * size_t(channels));
    std::vector<float> samples(kPieceFrames * size_t(channels));
    std::vector<float> played(kPieceFrames * size_t(outputChannels));
    const int meterChannels = channels <= 1 ? outputChannels : std::min(channels, outputChannels);
    for (;;) {
        if (cancelled(cancel)) {
            err = BASSX_ERROR_CANCELLED;
            return false;
        }
        const size_t got = decoder->decode(piece.data(), kPieceFrames);
        if (got == 0) break;
        for (size_t i = 0; i < got * size_t(channels); ++i) samples[i] = piece[i] / 32768.0f;
        std::fill(played.begin(), played.end(), 0.0f);
        mixInto(played.data(), outputChannels, samples.data(), channels, got);
        if (meterChannels != outputChannels) {
            // The meter has no channel for an output channel nothing feeds: pack the fed ones.
            for (size_t i = 0; i < got; ++i)
                for (int c = 0; c < meterChannels; ++c)
                    played[i * size_t(meterChannels) + size_t(c)] = played[i * size_t(outputChannels) + size_t(c)];
        }
        meter.add(played.data(), got);
    }
    if (readFailed->load()) {
        err = BASSX_ERROR_READ;
        return false;
    }
    result->integrated = orSilent(meter.integratedLufs());
    result->truePeak = orSilent(meter.truePeakDb());
    result->seconds = double(meter.frames()) / decoder->sampleRate();
    err = BASS_OK;
    return true;
}

} // namespace audiolib
