// The DPI a window is shown at, asked of the system the way each Windows version can answer.
#pragma once

#include "runtime/Scale.h"

#include <windows.h>

namespace rt {

// The screen's DPI (LOGPIXELSX): what every window has on a system that knows one DPI only.
int systemDpi();
// The window's own DPI where the system has per-monitor DPI (GetDpiForWindow), the screen's otherwise.
int windowDpi(HWND hwnd);
// The scale of the window's top-level window.
Scale windowScale(HWND hwnd);

} // namespace rt
