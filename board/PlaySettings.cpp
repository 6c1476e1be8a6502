/*
 * Gives an option's value by taking a menu choice the file could not keep first, and otherwise
 * reading and parsing the file on every call. A successful write clears that held choice.
 */
#include "board/PlaySettings.h"

#include "settings/SettingsStore.h"

namespace board {

int PlaySettings::value(const PlayOption& option) const {
    // A held choice hides whatever the file says for the key.
    if (const auto it = unsaved_.find(option.key); it != unsaved_.end()) return it->second;
    return parseOption(option, settings::SettingsStore::read(file_, kPlaySection, option.key));
}

bool PlaySettings::choose(const PlayOption& option, int value) {
    const std::wstring key(option.key);
    const std::wstring stored = option.kind == PlayOption::Kind::Toggle ? std::wstring(formatToggle(value != 0))
                                                                         : std::to_wstring(value);
    // Toggles are written as their words and every other kind as the decimal number.
    const bool kept = settings::SettingsStore::write(file_, kPlaySection, key, stored.c_str());
    if (kept)
        unsaved_.erase(key);
    else
        unsaved_[key] = value;
    // The callback runs on success and on failure alike, after unsaved_ is updated.
    if (onChosen) onChosen(option, kept);
    return kept;
}

} // namespace board
