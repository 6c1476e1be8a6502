// The board of clip buttons: routing their events, playing a clip, stopping.
#pragma once

#include <string>

namespace rt {
class Form;
class Control;
} // namespace rt

namespace board {

class NowPlaying;
struct PlayOption;

inline constexpr wchar_t kSoundButtonPrefix[] = L"按钮_音效";
inline constexpr wchar_t kFirstSoundButton[] = L"按钮_音效1";

// Binds the board's buttons at start-up: routing, saved hotkeys and tooltips, custom buttons.
void setUpBoard(rt::Form& form);
void onSoundButtonClicked(rt::Control& button);
void onStopClicked(rt::Control& button);
// Frees the clip started last, then starts the file at the slider's volume, with `gainDb` on top (loudness
// matching); `source` is the button it belongs to, shown playing (none: nothing is shown on a button).
void playClip(const std::wstring& path, const rt::Control* source = nullptr, double gainDb = 0.0);
// A playing option as the settings file has it now.
int playSetting(const PlayOption& option);
// The display of the playing clip, which also looks after a stop's fade; null for none.
void setNowPlaying(NowPlaying* display);
std::wstring clipPath(const rt::Control& button);

} // namespace board
