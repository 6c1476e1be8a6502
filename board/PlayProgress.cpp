#include "board/PlayProgress.h"

#include <algorithm>
#include <cmath>

namespace board {

std::wstring timeLeftText(double seconds) {
    // Up to the next whole second: "0:01" stays on until the very end, as hosts count down to the last word.
    const long long whole = seconds > 0 ? static_cast<long long>(std::ceil(seconds - 1e-6)) : 0;
    const long long minutes = whole / 60, rest = whole % 60;
    return std::to_wstring(minutes) + (rest < 10 ? L":0" : L":") + std::to_wstring(rest);
}

ProgressLook progressLook(double position, double length, int endWarning) {
    ProgressLook look;
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(position)) {
        // Not known yet (an MP3 whose frames are still being counted): no guess, and the bar stays still.
        look.timeLeft = kUnknownTimeLeft;
        return look;
    }
    const double played = std::clamp(position, 0.0, length);
    const double left = length - played;
    look.fraction = static_cast<float>(played / length);
    look.timeLeft = timeLeftText(left);
    // A clip no longer than twice the warning would be red from (almost) its first moment, which tells the host
    // nothing: a 3 s stinger is never red, a 12 s bed goes red in its last 5 s.
    look.warning = endWarning > 0 && length > 2.0 * endWarning && left <= endWarning;
    return look;
}

} // namespace board
