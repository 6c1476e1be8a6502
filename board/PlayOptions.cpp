/*
 * Holds the table of playing options with their submenus, reads an option's value from stored text
 * and builds the submenu for a value. parseOption trims the text. It then reads a Toggle by its
 * two words and every other kind as plain decimal digits within the option's range, and falls back
 * to the default in every other case. menuChoices lists the choices in table order, and for a
 * value none of them holds it inserts a seconds label built by secondsLabel before the first
 * larger choice. The accessors pick rows of kOptions by position, so reordering the table changes
 * what each one returns.
 */
#include "board/PlayOptions.h"

#include <array>
#include <charconv>
#include <string>

namespace board {
namespace {

// Values in milliseconds, matching the perSecond of 1000 that the stopFade row gives below.
constexpr std::array kFadeChoices{OptionChoice{L"立即停止", 0}, OptionChoice{L"0.5 秒", 500},
                                  OptionChoice{L"1 秒", 1000}, OptionChoice{L"2 秒", 2000},
                                  OptionChoice{L"3 秒", 3000}};
// Values in whole seconds; the endWarning row's perSecond is 1.
constexpr std::array kWarningChoices{OptionChoice{L"关闭", 0}, OptionChoice{L"3 秒", 3}, OptionChoice{L"5 秒", 5},
                                     OptionChoice{L"10 秒", 10}};

// Fields in PlayOption order: kind, caption, key, default, min, max, choices, perSecond; the
// Toggle and Flag rows leave choices empty and perSecond at 1.
const std::array kOptions{
    PlayOption{PlayOption::Kind::Choices, L"停止时淡出", L"stopFade", 0, 0, 10000, kFadeChoices, 1000},
    PlayOption{PlayOption::Kind::Choices, L"结束前提醒", L"endWarning", 5, 0, 60, kWarningChoices, 1},
    PlayOption{PlayOption::Kind::Toggle, L"显示播放进度", L"showProgress", 1, 0, 1, {}},
    PlayOption{PlayOption::Kind::Flag, L"响度均衡", L"loudness", 1, 0, 1, {}},
};

constexpr std::wstring_view kTrue = L"真", kFalse = L"假";

// Strips only spaces and tabs; an all-blank value becomes empty, which parseOption reads as the
// default.
std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
    return text;
}

// "7 秒", "1.25 秒": whole seconds, or the fraction without trailing zeros.
std::wstring secondsLabel(int value, int perSecond) {
    // With perSecond 1 the rest is always 0, so only whole seconds are written.
    std::wstring text = std::to_wstring(value / perSecond);
    int rest = value % perSecond;
    if (rest != 0) {
        std::wstring fraction;
        // Writes one digit per decimal place and stops once nothing is left, so no trailing zeros
        // appear: 1500 of 1000 gives "1" and then 5, which is "1.5"; 1 gives 0, 0, 1, which is
        // "0.001".
        for (int unit = perSecond / 10; unit > 0 && rest > 0; unit /= 10) {
            fraction.push_back(static_cast<wchar_t>(L'0' + rest / unit));
            rest %= unit;
        }
        text += L"." + fraction;
    }
    return text + L" 秒";
}

} // namespace

std::span<const PlayOption> playOptions() { return kOptions; }
const PlayOption& stopFadeOption() { return kOptions[0]; }
const PlayOption& endWarningOption() { return kOptions[1]; }
const PlayOption& showProgressOption() { return kOptions[2]; }
const PlayOption& loudnessOption() { return kOptions[3]; }

int parseOption(const PlayOption& option, std::wstring_view stored) {
    const std::wstring_view text = trimmed(stored);
    if (option.kind == PlayOption::Kind::Toggle) {
        if (text == kTrue) return 1;
        if (text == kFalse) return 0;
        return option.defaultValue;
    }
    // Digits only (a sign, a fraction or trailing letters make it garbage), and few enough to convert.
    if (text.empty() || text.size() > 9) return option.defaultValue;
    std::string digits;
    for (wchar_t c : text) {
        // Only ASCII digits pass; full-width digits, signs and points all give the default.
        if (c < L'0' || c > L'9') return option.defaultValue;
        digits.push_back(static_cast<char>(c));
    }
    int value = 0;
    // The result is not checked: digits is non-empty and all decimal, so the whole text converts.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value < option.minValue || value > option.maxValue ? option.defaultValue : value;
}

std::wstring_view formatToggle(bool on) { return on ? kTrue : kFalse; }

std::vector<MenuChoice> menuChoices(const PlayOption& option, int value) {
    std::vector<MenuChoice> out;
    bool listed = false;
    // A first pass finds out whether the value is one of the choices before any entry is written.
    for (const OptionChoice& choice : option.choices) listed = listed || choice.value == value;
    for (const OptionChoice& choice : option.choices) {
        // An unlisted value goes just before the first larger choice: 7 for endWarning lands
        // between "5 秒" and "10 秒".
        if (!listed && value < choice.value) {
            out.push_back({secondsLabel(value, option.perSecond), value, true});
            listed = true;
        }
        out.push_back({std::wstring(choice.label), choice.value, choice.value == value});
    }
    // A value larger than every choice goes last, e.g. 60 seconds after "10 秒".
    if (!listed) out.push_back({secondsLabel(value, option.perSecond), value, true});
    return out;
}

} // namespace board
