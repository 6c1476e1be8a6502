#include "board/NowPlaying.h"

#include "audio/AudioPlayer.h"
#include "board/PlayProgress.h"
#include "skin/PageStrip.h"
#include "skin/SkinEngine.h"

namespace board {
namespace {

// The thread timer has no window to carry a pointer: the one display of the process.
NowPlaying* current = nullptr;

} // namespace

NowPlaying::NowPlaying(audio::AudioPlayer& player, skin::SkinEngine& engine, skin::PageStrip& strip, HWND stopButton)
    : player_(player), engine_(engine), strip_(strip), stopButton_(stopButton) {
    current = this;
}

NowPlaying::~NowPlaying() {
    stopTimer();
    if (current == this) current = nullptr;
}

void CALLBACK NowPlaying::timerProc(HWND, UINT, UINT_PTR, DWORD) {
    try {
        if (current) current->update();
    } catch (...) {
    }
}

void NowPlaying::startTimer() {
    if (!timer_) timer_ = SetTimer(nullptr, 0, kTickMs, timerProc);
}

void NowPlaying::stopTimer() {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
}

void NowPlaying::rest() {
    if (clip_.button) engine_.setButtonOverlay(clip_.button, {});
    if (stopButton_) engine_.setButtonOverlay(stopButton_, {});
    if (clip_.stripItem) strip_.setMarker(clip_.stripItem, false);
}

void NowPlaying::started(const Start& start) {
    rest();
    clip_ = start;
    fading_ = false;
    if (!clip_.stream) {
        stopTimer();
        return;
    }
    startTimer();
    update();
}

void NowPlaying::optionsChanged(int endWarning, bool show) {
    if (!clip_.stream) return;
    const bool hidden = clip_.show && !show;
    clip_.endWarning = endWarning;
    clip_.show = show;
    if (hidden) rest();
    update();
}

void NowPlaying::update() {
    if (!clip_.stream) return stopTimer();
    const int active = player_.isActive(clip_.stream);
    if (active != BASS_ACTIVE_PLAYING && active != BASS_ACTIVE_STALLED) {
        // Ended, stopped, or its stop fade is over: the resting look, and a faded clip is freed.
        rest();
        stopTimer();
        const HSTREAM stream = clip_.stream;
        const bool faded = fading_;
        clip_ = {};
        fading_ = false;
        if (faded && onFadeFinished) onFadeFinished(stream);
        return;
    }
    if (!clip_.show) return;
    // No length until the library knows it (it answers at once, never waiting on the decoder).
    const uint64_t lengthBytes = player_.getLength(clip_.stream);
    const double length = lengthBytes == ~uint64_t(0) ? -1.0 : player_.bytesToSeconds(clip_.stream, lengthBytes);
    const double position = player_.bytesToSeconds(clip_.stream, player_.getPosition(clip_.stream));
    const ProgressLook look = progressLook(position, length, clip_.endWarning);
    if (clip_.button) engine_.setButtonOverlay(clip_.button, {.progress = look.fraction, .warning = look.warning});
    if (stopButton_) engine_.setButtonOverlay(stopButton_, {.detail = look.timeLeft, .warning = look.warning});
    if (clip_.stripItem) strip_.setMarker(clip_.stripItem, strip_.selectedItem() != clip_.stripItem);
}

} // namespace board
