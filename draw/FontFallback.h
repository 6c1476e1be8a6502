// Fonts that always draw: a face that is not installed (宋体 on a system
// without Chinese fonts, or a Wine prefix without font replacements) gives way
// to one that is, so that no text the skin engine draws goes missing.
#pragma once

#include "draw/Drawing.h"

#include <string>
#include <string_view>
#include <vector>

namespace draw {

// Makes `font` in `face`; when that face cannot be made, in the first of fallbackFaces() that can.
// A font in pixels (or world units) whose ideographs would be drawn wider than `emSize` (a face standing in
// for another under its name) is made smaller, so that each is `emSize` wide. False only when none can be made.
bool createFontWithFallback(Font& font, std::wstring_view face, float emSize, int style, int unit);

// The faces tried after an absent one, in order: the Chinese faces every Windows carries (Microsoft YaHei,
// SimHei, NSimSun) that are installed, else the first installed face that covers Chinese text (the captions
// are Chinese), then the system's message font. Looked up once.
const std::vector<std::wstring>& fallbackFaces();

} // namespace draw
