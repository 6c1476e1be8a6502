/*
 * In-place gain helpers on interleaved float frames, where frame i's samples start at i *
 * channels. One ramps the gain between two levels. Another fades to silence and resumes across
 * blocks from a count of frames already done. The last adds one buffer into another.
 */
#include "audiolib/core/GainRamp.h"

#include <algorithm>

namespace audiolib {

void applyGainRamp(float* frames, size_t count, int channels, float from, float to,
                   size_t rampFrames) noexcept {
    const size_t ramp = std::min(rampFrames, count);
    for (size_t i = 0; i < ramp; ++i) {
        // Using i + 1 means the first frame already moves and the last ramp frame reaches `to`
        // exactly; from 1 to 0 over 4 frames gives 0.75, 0.5, 0.25, 0. When rampFrames is 0 this
        // loop never runs, so nothing divides by zero.
        const float g = from + (to - from) * float(i + 1) / float(rampFrames);
        for (int c = 0; c < channels; ++c)
            frames[i * channels + c] *= g;
    }
    // A held gain of 1 would leave the remaining frames as they are.
    if (to == 1.0f) return;
    for (size_t i = ramp * channels; i < count * channels; ++i)
        frames[i] *= to;
}

float linearFadeLevel(float from, uint64_t done, uint64_t total) noexcept {
    // The done >= total test also covers total 0 without dividing; from 0.5 with 5 of 10 done
    // gives 0.25.
    return done >= total ? 0.0f : from * float(double(total - done) / double(total));
}

float applyLinearFade(float* frames, size_t count, int channels, float from, uint64_t done,
                      uint64_t total) noexcept {
    for (size_t i = 0; i < count; ++i) {
        // Using done + i + 1 makes the block's last frame match the level returned, so the next
        // block, given done + count, carries on without a step.
        const float g = linearFadeLevel(from, done + i + 1, total);
        for (int c = 0; c < channels; ++c)
            frames[i * channels + c] *= g;
    }
    return linearFadeLevel(from, done + count, total);
}

void mixInto(float* dst, int dstChannels, const float* src, int srcChannels, size_t frames) noexcept {
    // A mono sample is added to every destination channel.
    if (srcChannels == 1) {
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < dstChannels; ++c)
                dst[i * dstChannels + c] += src[i];
        return;
    }
    // Source channels beyond the destination's are dropped and extra destination channels are
    // untouched; values are added, so dst must already hold its base (silence or earlier mixes).
    const int n = std::min(dstChannels, srcChannels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < n; ++c)
            dst[i * dstChannels + c] += src[i * srcChannels + c];
}

} // namespace audiolib
