// The small modal dialog in which the user gives a clip button or the stop
// button its global hotkey.
#pragma once

#include "board/Hotkeys.h"
#include "runtime/Layout.h"
#include "ui/ControlWrapper.h"

#include <windows.h>

#include <functional>
#include <string_view>

namespace rt {
class Form;
class Control;
} // namespace rt

namespace ui {

inline constexpr uint32_t kHotkeyDialogId = 0x52010d88;
inline constexpr wchar_t kHotkeyDialogTitlePrefix[] = L"修改快捷键:";

const rt::WindowSpec& hotkeyDialogLayout();

// Runs when "确定" is clicked, with the field holding the user's combination;
// returns whether the dialog closes.
using HotkeyDialogOk = std::function<bool(rt::Form& dialog, HotkeyField& field)>;

// What the dialog is made with: the program's one control wrapper, which makes its hotkey field (none:
// no dialog opens), and the program's last hotkey value, kept up to date (none: not kept).
struct HotkeyDialogTools {
    ControlWrapper* wrapper = nullptr;
    HotkeyValue* lastValue = nullptr;
};

// Shows the dialog modally, owned by `owner`, titled after the button's caption, the field set to
// `initial` (the button's combination, in the field's form); returns when the dialog is closed.
void openHotkeyDialog(HWND owner, std::wstring_view caption, const HotkeyValue& initial,
                      const HotkeyDialogTools& tools, const HotkeyDialogOk& onOk);

// The board's way to open the dialog, made with these tools.
board::HotkeyDialogOpener hotkeyDialogOpener(const HotkeyDialogTools& tools);

} // namespace ui
