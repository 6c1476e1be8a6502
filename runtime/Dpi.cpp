#include "runtime/Dpi.h"

namespace rt {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// Looked up once: older Windows lacks the function, and the program still runs there at the screen's DPI.
GetDpiForWindowFn getDpiForWindow() {
    static const auto fn = [] {
        HMODULE user = GetModuleHandleW(L"user32.dll");
        return user ? reinterpret_cast<GetDpiForWindowFn>(
                          reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")))
                    : nullptr;
    }();
    return fn;
}

} // namespace

int systemDpi() {
    int dpi = 0;
    if (HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    return usableDpi(dpi);
}

int windowDpi(HWND hwnd) {
    if (hwnd)
        if (GetDpiForWindowFn fn = getDpiForWindow())
            if (const UINT dpi = fn(hwnd)) return usableDpi(static_cast<int>(dpi));
    return systemDpi();
}

Scale windowScale(HWND hwnd) {
    HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    return Scale(windowDpi(top ? top : hwnd));
}

} // namespace rt
