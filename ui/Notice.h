// A note to the host that asks for nothing: a balloon that points at a place on the screen, stays a few
// seconds and goes by itself (or when it is clicked). Unlike a message box, it never stops the show.
#pragma once

#include <windows.h>

#include <string_view>

namespace ui {

class Notice {
  public:
    static constexpr UINT kShownMs = 10000;

    Notice() = default;
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;
    ~Notice();

    // Shows the balloon at `at` (screen coordinates) over `owner`; a notice still shown is replaced. An empty
    // title shows the text alone.
    void show(HWND owner, POINT at, std::wstring_view title, std::wstring_view text);
    void hide();
    [[nodiscard]] bool shown() const noexcept { return shown_; }

  private:
    static LRESULT CALLBACK subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    TTTOOLINFOW tool() const;

    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    bool shown_ = false;
};

} // namespace ui
