// The board's hotkeys as one table: which button has which combination, which of them the system took
// and which it refused, who holds a combination another button asks for, and the retry of the refused
// ones. Plain C++, no Windows: the registration itself is handed in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// A key code 1-255 and the program's modifier bits (Ctrl 1, Shift 2, Alt 4); bits above them are not kept.
struct Combination {
    int keyCode = 0;
    int modifierBits = 0;
    Combination() = default;
    Combination(int key, int bits) : keyCode(key), modifierBits(bits & 7) {}
    friend bool operator==(const Combination&, const Combination&) = default;
};

struct HotkeyEntry {
    std::wstring button; // the control's name
    int order = 0;       // the board's order: of two buttons with one combination, the earlier gets it
    Combination combination;
    // The id of the registration; a refused entry keeps the id its attempt was given, so that retrying it
    // every two seconds uses up no ids (the system takes ids up to 0xBFFF only).
    int id = 0;
    bool live = false; // the system took it
};

class HotkeyTable {
  public:
    // Answers whether the system took the combination under that id.
    using TryRegister = std::function<bool(int id, const Combination& combination)>;

    // Gives the button its entry (a new one, or the one it had, replaced).
    HotkeyEntry& set(std::wstring_view button, int order, const Combination& combination, int id, bool live);
    void remove(std::wstring_view button);
    [[nodiscard]] HotkeyEntry* find(std::wstring_view button);
    // The live entry registered under id; null when none.
    [[nodiscard]] const HotkeyEntry* live(int id) const;
    // The live entry of another button than `except` that holds the combination; null when none.
    [[nodiscard]] const HotkeyEntry* holder(const Combination& combination, std::wstring_view except = {}) const;
    [[nodiscard]] bool anyRefused() const;
    // Tries every refused entry again, in the board's order, under its own id; one whose combination
    // another button holds is not tried (the system would refuse it). Answers the buttons taken now.
    std::vector<std::wstring> retry(const TryRegister& tryRegister);
    // In the board's order.
    [[nodiscard]] const std::vector<HotkeyEntry>& entries() const { return entries_; }

  private:
    std::vector<HotkeyEntry> entries_;
};

// The button's tooltip: "快捷键:" and the combination, and for a refused one who holds it: the button
// named by holderCaption, or (empty) another program.
std::wstring hotkeyTip(const HotkeyEntry& entry, std::wstring_view holderCaption);

} // namespace board
