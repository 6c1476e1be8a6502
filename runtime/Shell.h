// The few shell calls the program makes, with the shell's library loaded on the first of them instead of with
// the program: an ordinary start makes none (the desktop shortcut is made on the first run only, a link
// opens on a click), and under Wine loading the library and what it brings in is part of every start.
#pragma once

#include <windows.h>

namespace rt {

// SHGetFolderPathW with no token and the current path; E_FAIL when the library cannot be had.
HRESULT shellFolderPath(int csidl, wchar_t (&path)[MAX_PATH]) noexcept;
// SHChangeNotify with no items; nothing when the library cannot be had.
void shellChangeNotify(LONG event, UINT flags) noexcept;
// ShellExecuteW; false when the library cannot be had or the shell refused.
bool shellExecute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* directory, int show) noexcept;

} // namespace rt
