// The playing options of xnKxConfig.ini [play], kept in keys of their own beside the board's settings, and
// the table the options menu is built from: adding an option is adding a row.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace board {

inline constexpr wchar_t kPlaySection[] = L"play";

struct OptionChoice {
    std::wstring_view label;
    int value;
};

struct PlayOption {
    // Flag: a checked entry like Toggle, stored as 1 or 0.
    enum class Kind { Choices, Toggle, Flag };
    Kind kind;
    std::wstring_view caption; // the menu entry
    std::wstring_view key;     // in [play]
    int defaultValue;
    int minValue, maxValue;           // a stored number outside reads as the default
    std::span<const OptionChoice> choices; // Choices only: the submenu, in order
    int perSecond = 1;                     // Choices only: units of a stored value in one second
};

// A submenu entry as the menu shows it: its label, the value it stores, and whether it is the value now.
struct MenuChoice {
    std::wstring label;
    int value;
    bool checked;
};
// The submenu of a Choices option for the value it has now. A value that is none of the choices (set by
// hand in the file) shows as one more entry in its place by size, checked, labelled like the others
// ("7 秒"), so that the menu always tells what plays.
std::vector<MenuChoice> menuChoices(const PlayOption& option, int value);

// Every option of the menu, in menu order.
std::span<const PlayOption> playOptions();
const PlayOption& stopFadeOption();   // milliseconds, 0: the immediate stop
const PlayOption& endWarningOption(); // seconds, 0: off
const PlayOption& showProgressOption(); // 1: the playing clip is shown on its button and the stop button
const PlayOption& loudnessOption();     // 1: the custom buttons' files play as loud as the built-in clips

// A stored value as the option reads it: a whole decimal number within the option's range (a toggle's
// "真" or "假"), spaces around it allowed; anything else, an empty or missing value included, is the default.
int parseOption(const PlayOption& option, std::wstring_view stored);
// What the option writes for a value: the decimal number, or "真" / "假" for a toggle.
std::wstring_view formatToggle(bool on);

} // namespace board
