/*
 * Builds a popup menu from board::playOptions, reading each option's current value from the
 * settings file's play section. Toggle and Flag options become one checkable entry that writes the
 * opposite value. Every other kind becomes a submenu with one entry per choice, checked when it
 * matches the value. The handlers capture copies of the file, key and value to write, so the menu
 * outlives the arguments. An optional hotkey-list entry comes last.
 */
#include "ui/OptionsMenu.h"

#include "board/PlayOptions.h"
#include "settings/SettingsStore.h"

namespace ui {

rt::PopupMenu optionsMenu(const std::wstring& settingsFile, std::function<void()> showHotkeyList) {
    using board::PlayOption;
    rt::PopupMenu menu;
    for (const PlayOption& option : board::playOptions()) {
        const std::wstring key(option.key);
        const int value =
            board::parseOption(option, settings::SettingsStore::read(settingsFile, board::kPlaySection, key));
        if (option.kind == PlayOption::Kind::Toggle || option.kind == PlayOption::Kind::Flag) {
            // A Flag stores "1" or "0", so a current 0 writes "1". A Toggle writes
            // formatToggle(true) when its value is 0, and formatToggle(false) otherwise.
            const std::wstring flipped = option.kind == PlayOption::Kind::Flag ? (value == 0 ? L"1" : L"0")
                                                                               : std::wstring(board::formatToggle(value == 0));
            menu.add(std::wstring(option.caption), [settingsFile, key, flipped] {
                settings::SettingsStore::write(settingsFile, board::kPlaySection, key, flipped.c_str());
            });
            // size() - 1 is the entry just added.
            menu.setChecked(menu.size() - 1, value != 0);
            continue;
        }
        std::vector<rt::PopupMenu::Entry> choices;
        for (const board::OptionChoice& choice : option.choices) {
            const std::wstring stored = std::to_wstring(choice.value);
            choices.push_back({std::wstring(choice.label),
                               [settingsFile, key, stored] {
                                   settings::SettingsStore::write(settingsFile, board::kPlaySection, key,
                                                                  stored.c_str());
                               },
                               choice.value == value,
                               {}});
        }
        menu.addSubmenu(std::wstring(option.caption), std::move(choices));
    }
    // An empty function adds no entry.
    if (showHotkeyList) menu.add(L"快捷键一览…", std::move(showHotkeyList));
    return menu;
}

void showOptionsMenu(HWND owner, const std::wstring& settingsFile, std::function<void()> showHotkeyList) {
    POINT cursor{};
    // When the cursor position cannot be read, no menu is shown.
    if (!GetCursorPos(&cursor)) return;
    optionsMenu(settingsFile, std::move(showHotkeyList)).show(owner, POINT{cursor.x + 3, cursor.y + 3});
}

} // namespace ui
