// Loudness of a whole file, measured from its decoder's output on the
// caller's thread (our extension BASSX_MeasureLoudness).
#pragma once
#include "bass.h"

namespace audiolib {

// outputChannels: the layout the file would be played on (the mixer sends channel c to output channel c);
// what is measured is what sounds there.
bool measureLoudness(const char* utf8Path, const volatile int* cancel, int outputChannels, BASSX_LOUDNESS* result,
                     int& err);

} // namespace audiolib
