// Loudness of a whole file, measured from its decoder's output on the
// caller's thread (our extension BASSX_MeasureLoudness).
#pragma once
#include "bass.h"

namespace audiolib {

bool measureLoudness(const char* utf8Path, const volatile int* cancel, BASSX_LOUDNESS* result, int& err);

} // namespace audiolib
