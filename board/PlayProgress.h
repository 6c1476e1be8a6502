// What the board shows of the clip that is playing: how far it has got, the time left as the stop button
// writes it, and whether its end is near enough to warn. Plain arithmetic on the library's figures.
#pragma once

#include <string>

namespace board {

struct ProgressLook {
    float fraction = 0;     // 0–1 of the clip played
    std::wstring timeLeft;  // "m:ss", whole seconds rounded up, so that "0:00" is the end itself
    bool warning = false;   // within the last `endWarning` seconds of a clip longer than twice that
};

// The stop button's time left while the clip's length is not known.
inline constexpr wchar_t kUnknownTimeLeft[] = L"--:--";

// position and length in seconds (the library's figures; a length of 0 or less, or one it could not give
// yet, shows no progress and "--:--"); endWarning in whole seconds, 0 for never.
ProgressLook progressLook(double position, double length, int endWarning);
std::wstring timeLeftText(double seconds);

} // namespace board
