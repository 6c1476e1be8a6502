// "快捷键一览…": every key the board holds in one skinned window (page, caption, combination, whether it is in
// force), sorted by page and place. A row opens the hotkey dialog (double-click, Enter or "修改…") or loses
// its key ("清除"); the list follows every change and every retry.
#pragma once

#include "runtime/Layout.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt {
class Form;
}
namespace skin {
class SkinEngine;
}

namespace ui {

inline constexpr uint32_t kHotkeyListId = 0x52010d89;
inline constexpr wchar_t kHotkeyListCaption[] = L"快捷键一览";

const rt::WindowSpec& hotkeyListLayout();

struct HotkeyListTools {
    skin::SkinEngine* engine = nullptr; // draws the window (none: the system does)
    std::span<const std::wstring_view> pageNames; // the board's pages, in order
};

// Shows the list modally, owned by the board's window; returns when it is closed.
void showHotkeyList(rt::Form& board, const HotkeyListTools& tools);

} // namespace ui
