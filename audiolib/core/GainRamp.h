// Volume changes and stops applied without clicks: the gain moves linearly
// from where it was to where it is asked to be over a block of output.
#pragma once
#include <cstddef>
#include <cstdint>

namespace audiolib {

// Multiplies interleaved frames by a gain moving from `from` to `to` over
// `rampFrames` (0: at once); frames after the ramp get `to`.
void applyGainRamp(float* frames, size_t count, int channels, float from, float to,
                   size_t rampFrames) noexcept;

// The level of a linear fade from `from` to 0 over `total` frames after `done` of them.
float linearFadeLevel(float from, uint64_t done, uint64_t total) noexcept;

// A fade to silence that lasts `total` frames, `done` of which are behind:
// frame i of the block is multiplied by from * (1 - (done + i + 1) / total),
// and by 0 once the fade is over. Returns the level after the block.
float applyLinearFade(float* frames, size_t count, int channels, float from, uint64_t done,
                      uint64_t total) noexcept;

// Adds `src` (srcChannels interleaved) into `dst` (dstChannels interleaved):
// mono feeds every output channel, otherwise channel c feeds channel c.
void mixInto(float* dst, int dstChannels, const float* src, int srcChannels, size_t frames) noexcept;

} // namespace audiolib
