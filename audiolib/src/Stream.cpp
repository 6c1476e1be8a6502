/*
 * Owns a stream's decoder and feeds its voice's ring of decoded samples under the decode lock. The
 * mixer lock is taken only for the short steps that change what the render side reads. fill and
 * readPcm decode into the ring in chunks, while seek empties the ring, moves the decoder and
 * primes the ring again. Each path ends by publishing the decoder's length figures to atomics that
 * readers load without any lock.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>

namespace audiolib {

namespace {
constexpr size_t kDecodeChunkFrames = 4096;
// The bytes of an MP3 one step of the length walk reads: a 5-minute file at
// 320 kbit/s in some twenty steps, each well under a millisecond of headers.
constexpr size_t kLengthStepBytes = 512 * 1024;
} // namespace

Stream::Stream(std::unique_ptr<Decoder> decoder, std::unique_ptr<ByteSource> keepAlive)
    : keepAlive_(std::move(keepAlive)), decoder_(std::move(decoder)) {
    const int ch = decoder_->channels();
    const uint32_t rate = decoder_->sampleRate();
    voice_ = std::make_shared<Voice>(ch, rate, size_t(rate * kRingSeconds));
    chunk_.resize(kDecodeChunkFrames * ch);
    publishLength();
}

void Stream::publishLength() {
    if (!decoder_) return;
    length_.store(decoder_->lengthFrames(), std::memory_order_release);
    lengthKnown_.store(decoder_->lengthExact(), std::memory_order_release);
}

bool Stream::findLength() {
    std::unique_lock guard(decodeLock_, std::try_to_lock);
    // While a decode holds the lock, this still reports that steps remain, unless the search
    // already ended or the length is exact, so the caller tries again later.
    if (!guard.owns_lock()) return !lengthSearched_ && !lengthKnown();
    if (!decoder_ || lengthSearched_) return false;
    lengthSearched_ = decoder_->findLength(kLengthStepBytes);
    publishLength();
    return !lengthSearched_;
}

void Stream::fill(size_t targetFrames, bool tryOnly) {
    std::unique_lock guard(decodeLock_, std::defer_lock);
    if (tryOnly) {
        if (!guard.try_lock()) return;
    } else {
        guard.lock();
    }
    fillLocked(targetFrames);
}

void Stream::fillLocked(size_t targetFrames) {
    Voice& v = *voice_;
    if (!decoder_ || v.sourceEnded.load()) return;
    const int ch = v.channels;
    while (v.ring.readable() / ch < targetFrames && !closing_.load(std::memory_order_relaxed)) {
        const size_t room = v.ring.writable() / ch;
        if (room == 0) break;
        // Example: a target of 2048 frames, 500 readable and room for 10000 asks for min(10000,
        // 4096, 1548) = 1548 frames.
        const size_t want = std::min({room, kDecodeChunkFrames, targetFrames - v.ring.readable() / ch});
        const size_t got = decoder_->decode(chunk_.data(), want);
        // Zero frames marks the source ended. From then on fillLocked returns at once until a seek
        // clears the flag.
        if (got == 0) {
            v.sourceEnded.store(true, std::memory_order_release);
            break;
        }
        v.ring.write(chunk_.data(), got * ch);
    }
    // Decoding can tell the length better: the end of a file without a length header, a MIDI song's last
    // release.
    publishLength();
}

bool Stream::seek(Mixer& mixer, uint64_t frame) {
    std::lock_guard guard(decodeLock_);
    if (!decoder_) return false;
    Voice& v = *voice_;
    // Held still while the ring is refilled, so that a playing stream does
    // not report an underrun; the state comes back afterwards.
    const PlayState before = v.state.load();
    {
        std::lock_guard mix(mixer.lock());
        // The state is stopped and the ring cleared under the mixer lock, so the render side never
        // reads the ring halfway through being emptied.
        v.state.store(PlayState::Stopped);
        v.ring.clear();
        v.sourceEnded.store(false);
        v.position.store(frame);
        mixer.resetVoice(v);
    }
    const bool ok = decoder_->seek(frame);
    // Only a successful seek primes the ring, with kPrimeSeconds of audio: 7200 frames at 48000
    // Hz.
    if (ok) fillLocked(size_t(sampleRate() * kPrimeSeconds));
    publishLength();
    if (before != PlayState::Stopped) {
        std::lock_guard mix(mixer.lock());
        // After a seek to a nonzero frame the stream comes back with a fade-in; after a seek to
        // frame 0 it does not.
        v.fadeIn = frame > 0;
        v.state.store(before);
    }
    return ok;
}

size_t Stream::readPcm(Mixer& mixer, int16_t* out, size_t frames) {
    std::lock_guard guard(decodeLock_);
    Voice& v = *voice_;
    const int ch = v.channels;
    size_t done = 0;
    while (done < frames) {
        size_t n;
        {
            std::lock_guard mix(mixer.lock());
            // Reading stops once the stream plays or its voice is audible, so this copy never
            // takes samples the mixer would play.
            if (v.state.load() == PlayState::Playing || v.audible) break;
            n = v.ring.read(out + done * ch, (frames - done) * ch) / ch;
            v.position.fetch_add(n);
        }
        done += n;
        if (done < frames) {
            // The loop ends only when the source is done and the ring is drained; otherwise it
            // refills up to the ring's capacity before reading again.
            if (v.sourceEnded.load() && v.ring.readable() == 0) break;
            fillLocked(ringFrames());
        }
    }
    return done;
}

void Stream::close() {
    closing_.store(true, std::memory_order_relaxed);
    std::lock_guard guard(decodeLock_);
    publishLength();
    decoder_.reset();
    keepAlive_.reset();
}

void Stream::setId3v1(const uint8_t* block) {
    std::memcpy(id3v1_.data(), block, 128);
    // The extra byte terminates the 128-byte block, so id3v1() hands out a C string.
    id3v1_[128] = '\0';
    hasId3v1_ = true;
}

} // namespace audiolib
