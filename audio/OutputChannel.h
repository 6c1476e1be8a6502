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
// Each entry holds its device's identity: a pick opens that device wherever the library numbers it now.
// A device that cannot be opened leaves the one that played before playing (or the default), chosen
// in the list, whose tooltip says so.
void onOutputChannelChanged(rt::Control& list, AudioPlayer& player);
// The list is read again each time it drops down.
void onOutputChannelDropDown(rt::Control& list, AudioPlayer& player);
// stream: the clip started last, which takes the new volume.
void onVolumeChanged(rt::Control& slider, AudioPlayer& player, HSTREAM stream);
// Sets the stream's volume from the volume slider of `form` (full volume when there is none).
void applyVolume(const rt::Form* form, AudioPlayer& player, HSTREAM stream);

// Shows in the channel list whether the chosen device is gone (its entry
// marked, the list's tooltip saying where the sound goes meanwhile), and back
// to normal once it returns; the devices are read again then. Called on the
// window's timer; cheap when nothing changed. Nothing is written to the
// settings: the choice stays the user's.
void showOutputState(rt::Form& form);

// The chosen entry's text while its device is gone.
std::wstring lostEntryText(std::wstring_view name);
// The channel list's tooltip while the chosen device is gone.
extern const wchar_t kLostChannelTip[];
// The channel list's tooltip after a switch to `wanted` failed; `playing` is empty when nothing plays.
std::wstring failedSwitchTip(std::wstring_view wanted, std::wstring_view playing);

} // namespace audio
