// Turns an encoded source into 16-bit interleaved PCM. Decoders run on the
// decoder thread or on the caller's thread while it holds the stream's
// decode lock, never on a render thread.
#pragma once
#include <cstdint>
#include <memory>

#include "audiolib/core/ByteSource.h"

namespace audiolib {

class Decoder {
  public:
    virtual ~Decoder() = default;
    int channels() const noexcept { return channels_; }
    uint32_t sampleRate() const noexcept { return rate_; }
    // Frames the stream holds; a reckoning from the first frame while
    // lengthExact() is false (an MP3 with no length header), exact once
    // findLength() or the decoding has reached the end.
    uint64_t lengthFrames() const noexcept { return length_; }
    bool lengthExact() const noexcept { return exact_; }
    // Works towards the exact length, reading at most `bytes` bytes of the
    // source a call; true once nothing is left to do (the length is known, or
    // only the decoding's end can tell). Called with the decoding paused.
    virtual bool findLength(size_t bytes) noexcept {
        (void)bytes;
        return true;
    }
    // The speaker positions of the channels as the file gives them (WAVE_FORMAT_EXTENSIBLE), 0 for none.
    uint32_t channelMask() const noexcept { return channelMask_; }

    // Decodes up to maxFrames; 0 means the end (or an unreadable rest).
    virtual size_t decode(int16_t* out, size_t maxFrames) noexcept = 0;
    // The next decode() starts at this frame.
    virtual bool seek(uint64_t frame) noexcept = 0;

  protected:
    int channels_ = 0;
    uint32_t rate_ = 0;
    uint64_t length_ = 0;
    bool exact_ = true;
    uint32_t channelMask_ = 0;
};

// What a decoder is opened for. A stream to play takes the codec stream kept
// open in advance for the next click (and says which format the next one is
// to be); a measurement in the background leaves both to the clicks.
enum class DecoderUse { Play, Measure };

// Finds the format from the content. On failure returns nullptr and sets
// *error to a BASS_ERROR_* code. The decoder owns the source.
std::unique_ptr<Decoder> openDecoder(std::unique_ptr<ByteSource> source, int* error,
                                     DecoderUse use = DecoderUse::Play);

} // namespace audiolib
