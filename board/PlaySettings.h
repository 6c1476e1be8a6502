// The playing options as they count now. Each is read from xnKxConfig.ini [play] when it is used, so that a
// value changed by hand counts from its next use; a choice made in the options menu counts at once, and when
// the file cannot take it (a read-only file or folder, a write-protected stick) it still counts for the rest
// of this run, in place of what the file says. GUI thread only.
#pragma once

#include "board/PlayOptions.h"

#include <functional>
#include <map>
#include <string>

namespace board {

class PlaySettings {
  public:
    explicit PlaySettings(std::wstring settingsFile) : file_(std::move(settingsFile)) {}
    PlaySettings(const PlaySettings&) = delete;
    PlaySettings& operator=(const PlaySettings&) = delete;

    [[nodiscard]] int value(const PlayOption& option) const;
    // A choice of the menu: counts from now on. Written to the file; false when it could not be, and it then
    // counts until the program ends (or until a later choice of the same option is written).
    bool choose(const PlayOption& option, int value);
    // Called after every choice, with whether the file kept it.
    std::function<void(const PlayOption& option, bool kept)> onChosen;

  private:
    std::wstring file_;
    std::map<std::wstring, int, std::less<>> unsaved_; // by key: choices the file could not take
};

} // namespace board
