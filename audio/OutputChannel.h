// The output channel list (组合框1) and the volume slider (滑块条1).
#pragma once

#include <string>
#include <string_view>

namespace rt {
class Form;
class Control;
} // namespace rt

namespace audio {

// Fills the channel list and initialises the library on the saved channel.
void fillOutputChannels(rt::Form& form, int passage);
void onOutputChannelChanged(rt::Control& list);
void onVolumeChanged(rt::Control& slider);
// Sets the current stream's volume from the slider.
void applyVolume();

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
