#include "ui/OptionsMenu.h"

#include "board/PlayOptions.h"
#include "board/PlaySettings.h"

namespace ui {

rt::PopupMenu optionsMenu(board::PlaySettings& settings, const std::vector<MenuAction>& actions) {
    using board::PlayOption;
    rt::PopupMenu menu;
    for (const PlayOption& option : board::playOptions()) {
        const int value = settings.value(option);
        if (option.kind == PlayOption::Kind::Toggle || option.kind == PlayOption::Kind::Flag) {
            menu.add(std::wstring(option.caption), [&settings, &option, value] { settings.choose(option, value == 0); });
            menu.setChecked(menu.size() - 1, value != 0);
            continue;
        }
        std::vector<rt::PopupMenu::Entry> choices;
        for (const board::MenuChoice& choice : board::menuChoices(option, value))
            choices.push_back({choice.label, [&settings, &option, v = choice.value] { settings.choose(option, v); },
                               choice.checked, {}});
        menu.addSubmenu(std::wstring(option.caption), std::move(choices));
    }
    for (const MenuAction& action : actions) menu.add(action.caption, action.run);
    return menu;
}

void showOptionsMenu(HWND owner, board::PlaySettings& settings, const std::vector<MenuAction>& actions) {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) return;
    optionsMenu(settings, actions).show(owner, POINT{cursor.x + 3, cursor.y + 3});
}

} // namespace ui
