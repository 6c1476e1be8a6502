// The output's counters for the tests that listen to the program. When the
// environment variable SB_OUTPUT_REPORT names a file, each close of the output
// (a change of device, the end of the program) appends one line of our
// library's counters there: whether the library saw a gap (the device ran dry,
// a stream had nothing decoded) and how far its queue grew, which a captured
// recording alone cannot tell. Without the variable it costs one look at the
// environment.
#pragma once

namespace audio {

// Before the output is freed: `BASS_Free` resets the counters.
void reportOutput() noexcept;

} // namespace audio
