// The options caption button's menu: the playing options of xnKxConfig.ini [play], one entry per row of
// the option table, each choice checked when it is the stored value and written the moment it is chosen.
#pragma once

#include "runtime/Dialogs.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// An entry below the options that does something rather than set a key (export, import).
struct MenuAction {
    std::wstring caption;
    std::function<void()> run;
};

// The menu as the settings file has it now; choosing an entry writes its key there. The actions follow.
rt::PopupMenu optionsMenu(const std::wstring& settingsFile, const std::vector<MenuAction>& actions = {});
// Pops the menu up 3 pixels right of and below the mouse, owned by `owner`.
void showOptionsMenu(HWND owner, const std::wstring& settingsFile, const std::vector<MenuAction>& actions = {});

} // namespace ui
