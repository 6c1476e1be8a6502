// The small modal dialog in which the user gives a clip button or the stop
// button its global hotkey.
#pragma once

#include "runtime/Layout.h"

#include <functional>

namespace rt {
class Form;
class Control;
} // namespace rt

namespace ui {

class ControlWrapper;
class HotkeyField;
struct HotkeyValue;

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

// Shows the dialog for `button` modally, owned by `owner`, the field set to
// the button's stored combination; returns when the dialog is closed.
void openHotkeyDialog(rt::Form& owner, rt::Control& button, const HotkeyDialogTools& tools,
                      const HotkeyDialogOk& onOk);

} // namespace ui
