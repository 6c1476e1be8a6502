// The thirty custom buttons of the last page: bound to the user's own files
// through a file dialog and a name box, played like the built-in clips.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace settings {
class SettingsView;
}

namespace rt {
class Form;
class Control;
} // namespace rt

namespace board {

class LoudnessMatching;

// The loudness matching of the custom buttons' files; null for none (every file plays at its own level).
// Set before setUpCustomButtons.
void setLoudnessMatching(LoudnessMatching* matching);

// Start-up: each custom button's file and name from settings (a view of the
// main settings file), in layout order.
void setUpCustomButtons(rt::Form& form, const settings::SettingsView& settings);
void onCustomButtonRightDown(rt::Control& button);
void onCustomButtonClicked(rt::Control& button);

// Files dropped at the screen point: on a custom button they bind it and the free buttons after it,
// elsewhere the free buttons from the first, and then the custom page is shown (showCustomPage). Bound
// as the file dialog binds: stored in the settings, measured for loudness. Returns what the drop left
// out, to be said at the drop point; empty when nothing was.
std::wstring onFilesDropped(rt::Form& form, const std::vector<std::wstring>& paths, POINT screenPoint,
                            const std::function<void()>& showCustomPage);

} // namespace board
