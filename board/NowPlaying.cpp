/*
 * Shows the playing clip's progress by polling the player on a timer. A message-only window gets a
 * WM_TIMER every kTickMs and passes it to update through the pointer kept in the window's user
 * data. update draws on the clip's button, the stop button and the strip. Once the stream is
 * neither playing nor stalled, it restores the resting look, stops the timer and reports a
 * finished fade.
 */
#include "board/NowPlaying.h"

#include "audio/AudioPlayer.h"
#include "board/PlayProgress.h"
#include "runtime/MessageWindow.h"
#include "skin/PageStrip.h"
#include "skin/SkinEngine.h"

namespace board {
namespace {

constexpr wchar_t kTickWindowClass[] = L"SoundBoardNowPlaying";
constexpr UINT_PTR kTickTimer = 1;

} // namespace

NowPlaying::NowPlaying(audio::AudioPlayer& player, skin::SkinEngine& engine, skin::PageStrip& strip, HWND stopButton)
    : player_(player), engine_(engine), strip_(strip), stopButton_(stopButton) {
    window_ = rt::messageWindow(kTickWindowClass, windowProc, this);
}

// Clearing the user data makes any tick still queued for the window find no object and do nothing.
NowPlaying::~NowPlaying() {
    stopTimer();
    if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK NowPlaying::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kTickTimer) {
        try {
            // Exceptions are swallowed so that none leaves the window procedure into the system's
            // message dispatch.
            if (auto* self = reinterpret_cast<NowPlaying*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->update();
        } catch (...) {
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void NowPlaying::startTimer() {
    // ticking_ turns true only when SetTimer succeeds, and the guard keeps a running timer from
    // being set a second time.
    if (!ticking_ && window_) ticking_ = SetTimer(window_.get(), kTickTimer, kTickMs, nullptr) != 0;
}

void NowPlaying::stopTimer() {
    if (ticking_ && window_) KillTimer(window_.get(), kTickTimer);
    ticking_ = false;
}

void NowPlaying::rest() {
    if (clip_.button) engine_.setButtonOverlay(clip_.button, {});
    if (stopButton_) engine_.setButtonOverlay(stopButton_, {});
    if (clip_.stripItem) strip_.setMarker(clip_.stripItem, false);
}

void NowPlaying::started(const Start& start) {
    // The old overlays are cleared first, while clip_ still names the old button and strip item.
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
    // This is worked out before show is overwritten. Only a change from shown to hidden needs
    // rest, because update then returns before drawing.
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
        // The stream and the fade flag are copied out before clip_ is reset, so the callback gets
        // the stream while this object already holds no clip.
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
    // An all-ones length means the length is not yet known, and it becomes -1 for progressLook.
    const double length = lengthBytes == ~uint64_t(0) ? -1.0 : player_.bytesToSeconds(clip_.stream, lengthBytes);
    const double position = player_.bytesToSeconds(clip_.stream, player_.getPosition(clip_.stream));
    const ProgressLook look = progressLook(position, length, clip_.endWarning);
    if (clip_.button) engine_.setButtonOverlay(clip_.button, {.progress = look.fraction, .warning = look.warning});
    if (stopButton_) engine_.setButtonOverlay(stopButton_, {.detail = look.timeLeft, .warning = look.warning});
    // The marker shows only while another strip item is selected.
    if (clip_.stripItem) strip_.setMarker(clip_.stripItem, strip_.selectedItem() != clip_.stripItem);
}

} // namespace board
