// The stream the last play request started: the next play request frees it and takes its place, and the
// volume slider, a stop, the end of a stop's fade and the close act on it. One per program, owned by the
// program and handed to the features that act on it. GUI thread.
#pragma once

#include "bass.h"

namespace audio {

class AudioPlayer;

class CurrentStream {
  public:
    explicit CurrentStream(AudioPlayer& player) noexcept : player_(player) {}
    CurrentStream(const CurrentStream&) = delete;
    CurrentStream& operator=(const CurrentStream&) = delete;
    ~CurrentStream() { free(); }

    [[nodiscard]] HSTREAM get() const noexcept { return stream_; }
    // Frees the stream there is and keeps `next` in its place (0: none).
    void replace(HSTREAM next);
    void free() { replace(0); }

  private:
    AudioPlayer& player_;
    HSTREAM stream_ = 0;
};

} // namespace audio
