// The options caption button's menu: the playing options of xnKxConfig.ini [play], one entry per row of
// the option table, each choice checked when it is the stored value and written the moment it is chosen.
#pragma once

#include "runtime/Dialogs.h"

#include <windows.h>

#include <functional>
#include <string>

namespace ui {

// The menu as the settings file has it now; choosing an entry writes its key there. With showHotkeyList,
// the entry "快捷键一览…" at the end runs it.
rt::PopupMenu optionsMenu(const std::wstring& settingsFile, std::function<void()> showHotkeyList = {});
// Pops the menu up 3 pixels right of and below the mouse, owned by `owner`.
void showOptionsMenu(HWND owner, const std::wstring& settingsFile, std::function<void()> showHotkeyList = {});

} // namespace ui
