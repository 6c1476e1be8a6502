#include "Measure.h"

#include <vector>

#include "Decoder.h"
#include "FileSource.h"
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

bool measureLoudness(const char* utf8Path, const volatile int* cancel, BASSX_LOUDNESS* result, int& err) {
    if (!utf8Path || !result) {
        err = BASS_ERROR_ILLPARAM;
        return false;
    }
    auto file = FileSource::open(utf8Path, &err);
    if (!file) return false;
    auto decoder = openDecoder(std::move(file), &err);
    if (!decoder) return false;
    const int channels = decoder->channels();
    // A mono file plays on both loudspeakers; it is measured as heard.
    LoudnessMeter meter(channels, decoder->sampleRate(), true);
    std::vector<int16_t> piece(kPieceFrames * size_t(channels));
    for (;;) {
        if (cancelled(cancel)) {
            err = BASSX_ERROR_CANCELLED;
            return false;
        }
        const size_t got = decoder->decode(piece.data(), kPieceFrames);
        if (got == 0) break;
        meter.addPcm16(piece.data(), got);
    }
    result->integrated = orSilent(meter.integratedLufs());
    result->truePeak = orSilent(meter.truePeakDb());
    result->seconds = double(meter.frames()) / decoder->sampleRate();
    err = BASS_OK;
    return true;
}

} // namespace audiolib
