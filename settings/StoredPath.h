// File paths the settings files keep (custom sounds, custom skins). The files
// are GBK, so a path is stored as it is when GBK can hold it, else in its
// short form; a path with neither cannot be remembered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The form of the path the settings files can hold; nothing when there is none.
std::optional<std::wstring> pathForSettings(std::wstring_view path);

// What the program tells the user when pathForSettings has no form for a path just chosen: the choice
// lasts only until the program closes. The settings layer shows nothing itself; its callers do.
inline constexpr wchar_t kPathNotStoredText[] =
    L"该文件的路径含有无法保存的字符，本次运行中有效，下次启动时不会恢复此选择。\r\n"
    L"请把文件移到路径只含中文、英文和数字的文件夹后再选择。";
inline constexpr wchar_t kPathNotStoredTitle[] = L"鸣川声板";

} // namespace settings
