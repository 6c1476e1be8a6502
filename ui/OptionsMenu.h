// The options caption button's menu: the playing options of xnKxConfig.ini [play], one entry per row of
// the option table, each choice checked when it is the value that counts, and taken the moment it is chosen.
#pragma once

#include "runtime/Dialogs.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace board {
class PlaySettings;
}

namespace ui {

// An entry below the options that does something rather than set a key (export, import, the list of keys).
struct MenuAction {
    std::wstring caption;
    std::function<void()> run;
};

// The menu as the options count now; choosing an entry makes it count at once (and keeps it in the file).
// The actions follow the options.
rt::PopupMenu optionsMenu(board::PlaySettings& settings, const std::vector<MenuAction>& actions = {});
// Pops the menu up 3 pixels right of and below the mouse, owned by `owner`.
void showOptionsMenu(HWND owner, board::PlaySettings& settings, const std::vector<MenuAction>& actions = {});

} // namespace ui
