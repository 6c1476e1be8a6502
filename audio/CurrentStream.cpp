/*
 * Frees the held stream through the player when a different handle replaces it.
 */
#include "audio/CurrentStream.h"

#include "audio/AudioPlayer.h"

namespace audio {

void CurrentStream::replace(HSTREAM next) {
    if (stream_ && stream_ != next) player_.freeStream(stream_);
    stream_ = next;
}

} // namespace audio
