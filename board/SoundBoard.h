// The board of clip buttons: routing their events, playing a clip, stopping.
#pragma once

#include "bass.h"
#include "board/Hotkeys.h"

#include <windows.h>

#include <functional>
#include <string>

namespace audio {
class AudioPlayer;
class CurrentStream;
} // namespace audio
namespace rt {
class Form;
class Control;
} // namespace rt

namespace board {

class NowPlaying;
class PlaySettings;
struct PlayOption;

inline constexpr wchar_t kSoundButtonPrefix[] = L"按钮_音效";
inline constexpr wchar_t kFirstSoundButton[] = L"按钮_音效1";

// What the board acts on, handed over by the start-up and kept for the program's run.
struct BoardContext {
    audio::AudioPlayer* player = nullptr;
    // The stream started last, which the board frees before the next and which others (the volume
    // slider, the close handler) act on too.
    audio::CurrentStream* currentStream = nullptr;
    // The program's folder with its trailing backslash, under which the clips are; read when a clip
    // is played.
    const std::wstring* programDir = nullptr;
    // The playing options as they count now (menu choices the settings file could not keep included).
    PlaySettings* playSettings = nullptr;
    // Opens the hotkey dialog (none: no dialog opens).
    HotkeyDialogOpener openHotkeyDialog;
    // Marks a button whose key the system refused, or takes the mark away (none: nothing is marked).
    std::function<void(HWND button, bool refused)> markRefused;
};

// Binds the board's buttons at start-up (form: the main window): routing, saved hotkeys and tooltips,
// custom buttons.
void setUpBoard(rt::Form& form, const BoardContext& context);
// The context given to setUpBoard (empty before).
const BoardContext& boardContext();
void onSoundButtonClicked(rt::Control& button);
void onStopClicked(rt::Control& button);
// Frees the clip started last, then starts the file at the slider's volume, with `gainDb` on top (loudness
// matching); `source` is the button it belongs to, shown playing (none: nothing is shown on a button).
void playClip(const std::wstring& path, const rt::Control* source = nullptr, double gainDb = 0.0);
// A playing option as it counts now: the context's settings, or the settings file before there are any.
int playSetting(const PlayOption& option);
// The display of the playing clip, which also looks after a stop's fade; null for none.
void setNowPlaying(NowPlaying* display);
std::wstring clipPath(const rt::Control& button);

} // namespace board
