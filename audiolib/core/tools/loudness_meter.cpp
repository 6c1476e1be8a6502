// Measures raw 16-bit little-endian PCM from standard input as the library
// does a file: loudness_meter RATE CHANNELS prints "LUFS TRUE_PEAK_DBTP",
// with a mono input counted on two loudspeakers, as the program plays it.
// Used by tools/make_clips for the board's reference loudness.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audiolib/core/Loudness.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: loudness_meter RATE CHANNELS < s16le\n");
        return 2;
    }
    const int rate = std::atoi(argv[1]);
    const int channels = std::atoi(argv[2]);
    if (rate <= 0 || channels <= 0 || channels > 8) return 2;
    audiolib::LoudnessMeter meter(channels, uint32_t(rate), true);
    std::vector<int16_t> piece(4096 * size_t(channels));
    size_t got;
    while ((got = std::fread(piece.data(), sizeof(int16_t) * size_t(channels), 4096, stdin)) > 0)
        meter.addPcm16(piece.data(), got);
    std::printf("%.2f %.2f\n", meter.integratedLufs(), meter.truePeakDb());
    return 0;
}
