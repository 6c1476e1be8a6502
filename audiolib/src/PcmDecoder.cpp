/*
 * Serves PCM frames from a WAV file's data chunk: each request is read from the byte source at
 * that frame's offset and converted to 16-bit samples. The read point is a frame count, and seek
 * clamps it to the length.
 */
#include "PcmDecoder.h"

#include <algorithm>

#include "audiolib/core/PcmConvert.h"

namespace audiolib {

PcmDecoder::PcmDecoder(std::unique_ptr<ByteSource> source, const WavInfo& info)
    : source_(std::move(source)), info_(info) {
    channels_ = info.channels;
    rate_ = info.sampleRate;
    length_ = info.dataBytes / info.blockAlign;
    channelMask_ = info.channelMask;
}

size_t PcmDecoder::decode(int16_t* out, size_t maxFrames) noexcept {
    // The inner min keeps the subtraction from wrapping when next_ passes length_. At or past the
    // end, frames is 0.
    const size_t frames = size_t(std::min<uint64_t>(maxFrames, length_ - std::min(next_, length_)));
    if (frames == 0) return 0;
    raw_.resize(frames * info_.blockAlign);
    const size_t got = source_->readAt(info_.dataOffset + next_ * info_.blockAlign, raw_.data(), raw_.size());
    // Only whole frames count from a short read, and next_ moves past those alone. A partial frame
    // is read again on the next call.
    const size_t whole = got / info_.blockAlign;
    toInt16(raw_.data(), info_.kind, info_.bitsPerSample, whole * channels_, out);
    next_ += whole;
    return whole;
}

bool PcmDecoder::seek(uint64_t frame) noexcept {
    next_ = std::min(frame, length_);
    return true;
}

} // namespace audiolib
