// A balloon tip at a point of the screen that goes by itself after a few seconds: what a drop left out,
// said where it was dropped, without a box the host must close.
#pragma once

#include "runtime/Handles.h"

#include <windows.h>

#include <string_view>

namespace ui {

class Balloon {
  public:
    Balloon() = default;
    Balloon(const Balloon&) = delete;
    Balloon& operator=(const Balloon&) = delete;
    ~Balloon();

    // Shows the text in a balloon pointing at the screen point, owned by `owner`, for `milliseconds`.
    void show(HWND owner, POINT screenPoint, std::wstring_view text, UINT milliseconds = 6000);

  private:
    static void CALLBACK hide(HWND tooltip, UINT, UINT_PTR, DWORD);
    HWND owner_ = nullptr;
    rt::UniqueWindow window_; // destroyed with its owner when that goes first
};

} // namespace ui
