// Files dropped on the board: which custom buttons they bind and what is left out. Plain rules, no
// Windows; the drop target (ui/FileDropTarget) finds what was dropped and where, and binds what this
// plans.
#pragma once

#include "board/CustomSoundText.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct DroppedItem {
    std::u16string path;
    bool folder = false;
};

struct DropBinding {
    int slot = 0;
    std::u16string path;
    std::u16string name;
};

struct DropPlan {
    std::vector<DropBinding> bindings;
    int unsupported = 0; // folders and files that are not MP3, WAV or MIDI
    int noRoom = 0;      // playable files past the last free button
};

// Which custom buttons hold a file now, by slot (index 0 unused).
using BoundSlots = std::array<bool, kCustomButtonCount + 1>;

// An MP3, WAV or MIDI file by its extension (any case).
bool playableByName(std::u16string_view path);

// The name a dropped file's button takes: the file name without its extension, cut to the name box's
// 30 bytes of GBK as the file dialog's suggestion is.
std::u16string droppedName(std::u16string_view path);

// targetSlot: the custom button the files were dropped on (it takes the first file whether bound or
// not, and the others go to the free buttons after it, then to those before it); 0 for a drop anywhere
// else, which fills the free buttons from the first.
DropPlan planDrop(const std::vector<DroppedItem>& items, int targetSlot, const BoundSlots& bound);

// What the drop balloon says about the files left out; empty when nothing was.
std::u16string leftOutMessage(const DropPlan& plan);

} // namespace board
