// Global hotkeys on every button of the board (the clip buttons, the stop button and the custom buttons):
// registration with the system, start-up from the settings, the retry of combinations the system refused,
// the hotkey dialog's confirm, the list of all keys, and dispatch of a pressed hotkey.
#pragma once

#include "board/Catalogue.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace settings {
class SettingsView;
}

namespace rt {
class Form;
class Control;
} // namespace rt

namespace board {

inline constexpr wchar_t kHotkeyLabel[] = L"标签_热键";
inline constexpr wchar_t kNoHotkeyTip[] = L"右键设置快捷键";
inline constexpr wchar_t kHotkeyTipPrefix[] = L"快捷键:";

// Hands out hotkey ids from 33001, one per registration attempt whether it
// succeeds or not, so an id is never reused within a run.
class HotkeyRegistry {
  public:
    static constexpr int kFirstId = 33001;

    // Returns the id, or 0 when the system refuses the combination.
    int registerHotkey(HWND window, HWND target, int modifierBits, int keyCode);
    // Registers again under an id handed out before whose registration the system refused; answers whether
    // the system took it now.
    bool registerAgain(HWND window, int id, int modifierBits, int keyCode);
    void unregisterHotkey(HWND window, int id);
    // Whether id was handed out by this registry.
    [[nodiscard]] bool handedOut(int id) const { return id >= kFirstId && id <= lastId_; }
    [[nodiscard]] int nextId() const { return nextId_; }

  private:
    int nextId_ = kFirstId;
    int lastId_ = 0;
    HWND target_ = nullptr; // told about pressed hotkeys: the hidden label
};

HotkeyRegistry& hotkeyRegistry();

// What the hotkey dialog is opened with: the button's caption for its title, and the combination the
// field shows first (key code 0: none).
struct HotkeyDialogRequest {
    std::wstring caption;
    int keyCode = 0;
    int modifierBits = 0;
};
// The dialog's "确定", with the dialog's window and the field's key code and flags in the field's own form
// (HOTKEYF_*); answers whether the dialog closes.
using HotkeyDialogConfirm = std::function<bool(HWND dialog, int keyCode, unsigned fieldFlags)>;
// Shows the hotkey dialog modally, owned by `owner`; returns when it is closed.
using HotkeyDialogOpener =
    std::function<void(HWND owner, const HotkeyDialogRequest& request, const HotkeyDialogConfirm& confirm)>;

// Start-up: registers the button's stored hotkey (from settings, a view of the
// main settings file) and sets its tag, tooltip and mark. `order` is the button's place in the board's
// order (clip buttons in layout order, the stop button, the custom buttons in layout order).
void setUpHotkey(rt::Form& form, rt::Control& button, const settings::SettingsView& settings, int order);
void onSoundButtonRightUp(rt::Control& button);
void onStopRightUp(rt::Control& button);
void onHotkeyFired(rt::Form& form, int id);
// The board's window was activated: refused combinations are tried again at once.
void onBoardActivated();
// Tries the refused combinations again now (the two-second timer does this while any is refused).
void retryRefusedHotkeys();

// One row of the list of all keys.
struct HotkeyListRow {
    std::wstring button;  // the control's name
    int page = -1;        // 0-based page of the board; -1 for the stop button, beside the pages
    std::wstring caption;
    std::wstring combination; // empty: no key yet
    bool live = false;    // the system took it
};
// Every button that has a key, and every custom button bound to a file (the list is where they are given
// one), by page and then by place on the page.
std::vector<HotkeyListRow> hotkeyList(rt::Form& form);
// Opens the hotkey dialog for a button of the board, owned by `owner`.
void editHotkey(rt::Form& form, std::wstring_view button, HWND owner);
// Clears a button's key: its settings key is deleted and the combination released.
void clearHotkey(rt::Form& form, std::wstring_view button);
// Takes a button's key from the settings file again (an imported custom board wrote it): the combination it
// held is released and the stored one registered, or marked as refused.
void reloadHotkey(rt::Form& form, rt::Control& button);
// Told after every change of a key and after every retry that took one; empty for none.
void setHotkeysChanged(std::function<void()> listener);

} // namespace board
