// The clip that is playing, on view: its button shows how far it has got, the stop button the time left,
// both turn red near the end, and the page strip marks the clip's page while another page is shown. A fade
// under way after a stop is tracked here too, so that the faded clip is freed once it is silent.
#pragma once

#include "bass.h"
#include "runtime/Handles.h"

#include <windows.h>

#include <functional>

namespace audio {
class AudioPlayer;
}
namespace skin {
class SkinEngine;
class PageStrip;
} // namespace skin

namespace board {

class NowPlaying {
  public:
    // Checks per second while a clip plays; the buttons repaint only when what they show changes.
    static constexpr UINT kTickMs = 50;

    NowPlaying(audio::AudioPlayer& player, skin::SkinEngine& engine, skin::PageStrip& strip, HWND stopButton);
    NowPlaying(const NowPlaying&) = delete;
    NowPlaying& operator=(const NowPlaying&) = delete;
    ~NowPlaying();

    struct Start {
        HSTREAM stream = 0;
        HWND button = nullptr; // the clip's button, null for none
        int stripItem = 0;     // the strip item of the button's page, 0 for none
        int endWarning = 5;    // seconds
        bool show = true;      // false: nothing is shown (the fade is still looked after)
    };
    // A play request has been carried out: the previous clip's look goes at once, the new one's comes.
    void started(const Start& start);
    // The options changed while a clip may be playing: its look follows them at once (a display turned off
    // goes back to the resting look, one turned on appears, a new warning time counts from now).
    void optionsChanged(int endWarning, bool show);
    // The stop button's fade has begun on the playing clip.
    void fadeStarted() { fading_ = true; }
    [[nodiscard]] bool fading() const { return fading_; }
    // Looks at the clip now (the timer does this kTickMs apart); after a stop it gives back the resting look.
    void update();
    // Called with the stream whose stop fade has ended; the stream is silent and stopped.
    std::function<void(HSTREAM)> onFadeFinished;

  private:
    // The ticks come to a message-only window of the display's own, which knows the display it serves.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void rest();
    void startTimer();
    void stopTimer();

    audio::AudioPlayer& player_;
    skin::SkinEngine& engine_;
    skin::PageStrip& strip_;
    HWND stopButton_;
    Start clip_;
    bool fading_ = false;
    bool ticking_ = false;
    rt::UniqueWindow window_;
};

} // namespace board
