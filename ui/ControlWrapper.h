// The wrapper that creates or adopts one child window at a time, subclasses it
// and offers per-event callbacks before the control's own procedure; and the
// hotkey field of the hotkey dialog, its one use in the program.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ui {

// The last value read from or given to the hotkey field: virtual-key code and
// the field's modifier flags, each an 8-bit value in a 32-bit field.
struct HotkeyValue {
    uint32_t keyCode = 0;
    uint32_t modifiers = 0;
};

class ControlWrapper {
  public:
    // Events a caller may watch; the message always goes on to the control afterwards.
    enum class Event {
        FocusGained,
        FocusLost,
        Paint,
        EraseBackground,
        SetCursor,
        KeyDown,
        KeyUp,
        Char,
        Scroll,
        Moved,
        Sized,
        MouseMove,
        Button,
        Wheel,
        MouseLeave,
        DroppedFiles,
    };
    static constexpr size_t kEventCount = 16;
    struct Message {
        HWND window;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    using Callback = std::function<void(const Message&)>;

    // childIds: the program's control counter, which hands out the ids of the windows created;
    // module: the instance they are created with, read at each creation (none: the executable's).
    ControlWrapper(int& childIds, const HMODULE& module);
    ControlWrapper(const ControlWrapper&) = delete;
    ControlWrapper& operator=(const ControlWrapper&) = delete;
    virtual ~ControlWrapper();

    // A child window of any class with WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS
    // plus addStyle, its id taken from the program's control counter. Fails while a window is held.
    virtual bool create(HWND parent, const wchar_t* className, DWORD addStyle, int left, int top, int width,
                        int height, DWORD exStyle);
    // Wraps an existing window instead.
    virtual bool adopt(HWND window);
    virtual void setCallback(Event event, Callback callback);
    [[nodiscard]] virtual HWND window() const { return window_; }
    virtual LRESULT send(UINT msg, WPARAM wParam, LPARAM lParam) const;

    // The system hotkey field ("msctls_hotkey32") with the default GUI font.
    virtual bool createHotkeyField(HWND parent, DWORD addStyle, int left, int top, int width = 100, int height = 20,
                                   DWORD exStyle = WS_EX_CLIENTEDGE);
    // (virtual-key code, HOTKEYF_* flags), one byte each.
    virtual void setHotkey(const HotkeyValue& value);
    [[nodiscard]] virtual HotkeyValue getHotkey() const;

  private:
    static LRESULT CALLBACK sharedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void subclass(HWND window);
    void forget();

    int& childIds_;
    const HMODULE& module_;
    HWND window_ = nullptr;
    WNDPROC previous_ = nullptr;
    std::array<Callback, kEventCount> callbacks_;
};

// The hotkey field of the hotkey dialog, made through the program's one wrapper.
class HotkeyField {
  public:
    static constexpr int kLeft = 96, kTop = 16, kWidth = 184, kHeight = 22;

    explicit HotkeyField(ControlWrapper& wrapper) : wrapper_(wrapper) {}
    // Visible, with a thin border and a sunken edge, at its place in the dialog.
    bool create(HWND dialog);
    void set(const HotkeyValue& value) { wrapper_.setHotkey(value); }
    [[nodiscard]] HotkeyValue get() const { return wrapper_.getHotkey(); }
    [[nodiscard]] HWND hwnd() const { return wrapper_.window(); }

  private:
    ControlWrapper& wrapper_;
};

} // namespace ui
