// The output channel list (组合框1) and the volume slider (滑块条1).
#pragma once

#include "bass.h"

#include <string>
#include <string_view>

namespace rt {
class Form;
class Control;
} // namespace rt

namespace audio {

class AudioPlayer;

// Fills the channel list and initialises the library on the saved channel.
void fillOutputChannels(rt::Form& form, AudioPlayer& player, int passage);
void onOutputChannelChanged(rt::Control& list, AudioPlayer& player);
// stream: the clip started last, which takes the new volume.
void onVolumeChanged(rt::Control& slider, AudioPlayer& player, HSTREAM stream);
// Sets the stream's volume from the volume slider of `form` (full volume when there is none).
void applyVolume(const rt::Form* form, AudioPlayer& player, HSTREAM stream);

// Shows in the channel list whether the chosen device is gone (its entry
// marked, the list's tooltip saying where the sound goes meanwhile), and back
// to normal once it returns. Called on the window's timer; cheap when nothing
// changed. Nothing is written to the settings: the choice stays the user's.
void showOutputState(rt::Form& form);

// The chosen entry's text while its device is gone.
std::wstring lostEntryText(std::wstring_view name);
// The channel list's tooltip while the chosen device is gone.
extern const wchar_t kLostChannelTip[];

} // namespace audio
