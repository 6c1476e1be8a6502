// The thirty custom buttons of the last page: bound to the user's own files
// through a file dialog and a name box, played like the built-in clips.
#pragma once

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

} // namespace board
