// Where the settings files are: each in the program's folder, beside the executable, so that a copied
// folder takes its settings along.
#pragma once

#include <string>
#include <string_view>

namespace settings {

// A settings file in the program's folder.
std::wstring settingsFile(std::wstring_view name);

inline constexpr wchar_t kMainSettings[] = L"xnKxConfig.ini";
inline constexpr wchar_t kAutoHideSettings[] = L"配置.ini";
inline constexpr wchar_t kTopmostSettings[] = L"配置1.ini";
inline constexpr wchar_t kTransparencySettings[] = L"skin.ini";
inline constexpr wchar_t kSkinSettings[] = L"ski.ini";

// The main file's section for what is played: the volume, the output channel, the custom buttons' files and
// names, and the loudness measured of those files.
inline constexpr wchar_t kMusicSection[] = L"music";

} // namespace settings
