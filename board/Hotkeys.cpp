#include "board/Hotkeys.h"

#include "board/CustomSoundText.h"
#include "board/CustomSounds.h"
#include "board/HotkeyCodes.h"
#include "board/HotkeyTable.h"
#include "board/SoundBoard.h"
#include "runtime/Form.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <tuple>

namespace board {
namespace {

constexpr wchar_t kHotkeySection[] = L"hotkey";
// The retry's timer on the main window; the layout's timers take the control ids (500 up) and the skin
// engine's fade takes the window's handle value.
constexpr UINT_PTR kRetryTimer = 0x39;
constexpr UINT kRetryMs = 2000;

struct HotkeyState {
    HotkeyTable table;
    rt::Form* form = nullptr; // the main window, from the first set-up on
    bool retrying = false;    // the retry timer runs
    std::function<void()> changed;
};

HotkeyState& state() {
    static HotkeyState s;
    return s;
}

HWND targetOf(rt::Form& form) {
    rt::Control* label = form.find(kHotkeyLabel);
    return label ? label->hwnd() : nullptr;
}

bool isCustom(std::wstring_view name) { return name.starts_with(kCustomButtonPrefix); }

// The board's order of the buttons that can have a key: the clip buttons in layout order, the stop
// button, the custom buttons in layout order. Of two buttons with one combination the earlier gets it.
int boardOrder(rt::Form& form, std::wstring_view name) {
    int order = 0;
    for (rt::Control* b : form.withPrefix(kSoundButtonPrefix)) {
        if (b->name() == name) return order;
        ++order;
    }
    if (name == kStopButton) return order;
    ++order;
    for (rt::Control* b : form.withPrefix(kCustomButtonPrefix)) {
        if (b->name() == name) return order;
        ++order;
    }
    return order;
}

std::wstring captionOf(rt::Form& form, std::wstring_view name) {
    rt::Control* c = form.find(name);
    return c ? c->caption() : std::wstring(name);
}

// The button as its entry has it: the tag of a clip or stop button ("id,key,modifiers" while the system
// holds the key for it, empty otherwise; a custom button's tag is its file), the tooltip and the mark.
// keyField and modifierField: the stored value's fields as read, for the tag; empty: the numbers.
void show(rt::Form& form, rt::Control& button, const HotkeyEntry* entry, std::wstring_view keyField = {},
          std::wstring_view modifierField = {}) {
    const bool custom = isCustom(button.name());
    if (!custom) {
        const bool asRead = !keyField.empty();
        button.setTag(entry && entry->live
                          ? hotkeyTag(entry->id, asRead ? keyField : std::to_wstring(entry->combination.keyCode),
                                      asRead ? modifierField : std::to_wstring(entry->combination.modifierBits))
                          : std::wstring());
    }
    if (!entry) {
        form.setTooltip(button, custom ? L"" : kNoHotkeyTip);
    } else {
        const HotkeyEntry* holder = entry->live ? nullptr : state().table.holder(entry->combination, entry->button);
        form.setTooltip(button, hotkeyTip(*entry, holder ? captionOf(form, holder->button) : std::wstring()));
    }
    if (boardContext().markRefused && button.hwnd()) boardContext().markRefused(button.hwnd(), entry && !entry->live);
}

// Every button with a key shown again: who holds a refused combination may have changed.
void showAll(rt::Form& form) {
    for (const HotkeyEntry& e : state().table.entries())
        if (rt::Control* c = form.find(e.button)) show(form, *c, &e);
}

void notifyChanged() {
    if (state().changed) state().changed();
}

void CALLBACK onRetryTimer(HWND window, UINT, UINT_PTR, DWORD) noexcept {
    // The window may be on its way out: a timer message already queued still arrives.
    if (!state().form || state().form->hwnd() != window) {
        KillTimer(window, kRetryTimer);
        return;
    }
    try {
        retryRefusedHotkeys();
    } catch (...) {
        // Out of memory: the next tick tries again.
    }
}

// The timer runs while any key is refused and only then: a board at rest pays nothing for it.
void updateRetryTimer() {
    HotkeyState& s = state();
    if (!s.form || !s.form->hwnd()) return;
    const bool wanted = s.table.anyRefused();
    if (wanted == s.retrying) return;
    if (wanted) s.retrying = SetTimer(s.form->hwnd(), kRetryTimer, kRetryMs, onRetryTimer) != 0;
    else {
        KillTimer(s.form->hwnd(), kRetryTimer);
        s.retrying = false;
    }
}

void release(rt::Form& form, const HotkeyEntry& entry) {
    if (entry.live) hotkeyRegistry().unregisterHotkey(form.hwnd(), entry.id);
}

// The confirm of the hotkey dialog for `name`; returns whether the dialog closes.
bool onHotkeyDialogOk(rt::Form& form, const std::wstring& name, HWND dialog, int fieldKeyCode, unsigned fieldFlags) {
    const std::wstring file = settings::settingsFile(settings::kMainSettings);
    const std::wstring key = hotkeyKey(name);
    rt::Control* target = form.find(name);
    if (key.empty() || !target) return true;
    const int keyCode = fieldKeyCode & 0xFF;

    if (keyCode == 0) {
        clearHotkey(form, name);
        return true;
    }
    const Combination wanted{keyCode, bitsFromFieldFlags(fieldFlags)};
    HotkeyEntry* current = state().table.find(name);
    // The combination the button has already: nothing to change (registering it again would fail against
    // the button's own registration).
    if (current && current->combination == wanted) return true;
    // Another button's combination is not taken from it: the user is told which.
    if (const HotkeyEntry* holder = state().table.holder(wanted, name)) {
        // Owned by the dialog so that it stands above the topmost dialog.
        const std::wstring text = L"注册快捷键失败！\n已被「" + captionOf(form, holder->button) + L"」使用";
        rt::messageBox(text, L"错误", MB_ICONERROR | MB_TASKMODAL, dialog);
        return false;
    }
    const int id = hotkeyRegistry().registerHotkey(form.hwnd(), targetOf(form), wanted.modifierBits, keyCode);
    if (id == 0) {
        rt::messageBox(L"注册快捷键失败！", L"错误", MB_ICONERROR | MB_TASKMODAL, dialog);
        return false;
    }
    if (current) release(form, *current);
    const std::wstring stored = storedHotkeyValue(keyCode, wanted.modifierBits);
    settings::SettingsStore::write(file, kHotkeySection, key, stored.c_str());
    state().table.set(name, boardOrder(form, name), wanted, id, true);
    showAll(form);
    // A button refused for the combination given up here may have it now.
    retryRefusedHotkeys();
    updateRetryTimer();
    notifyChanged();
    return true;
}

void openFor(rt::Control& button) {
    if (!button.hwnd()) return;
    editHotkey(button.form(), button.name(), button.form().hwnd());
}

} // namespace

HotkeyRegistry& hotkeyRegistry() {
    static HotkeyRegistry registry;
    return registry;
}

int HotkeyRegistry::registerHotkey(HWND window, HWND target, int modifierBits, int keyCode) {
    target_ = target;
    const int id = nextId_++;
    lastId_ = id;
    return RegisterHotKey(window, id, systemFlagsFromBits(modifierBits), static_cast<UINT>(keyCode)) ? id : 0;
}

bool HotkeyRegistry::registerAgain(HWND window, int id, int modifierBits, int keyCode) {
    if (!handedOut(id)) return false;
    return RegisterHotKey(window, id, systemFlagsFromBits(modifierBits), static_cast<UINT>(keyCode)) != 0;
}

void HotkeyRegistry::unregisterHotkey(HWND window, int id) { UnregisterHotKey(window, id); }

void setUpHotkey(rt::Form& form, rt::Control& button, const settings::SettingsView& settings, int order) {
    state().form = &form;
    const std::wstring key = hotkeyKey(button.name());
    const StoredHotkey stored = parseStoredHotkey(key.empty() ? std::wstring() : settings.read(kHotkeySection, key));
    // A number beyond a byte names no key either: such a button has no hotkey.
    if (!isKeyCode(stored.keyCode)) {
        show(form, button, nullptr);
        return;
    }
    const int attempted = hotkeyRegistry().nextId();
    const int id = hotkeyRegistry().registerHotkey(form.hwnd(), targetOf(form), stored.modifierBits, stored.keyCode);
    // Refused (taken by an earlier button or another program): the button keeps its combination, is marked
    // and is tried again; the stored value stays.
    const HotkeyEntry& entry =
        state().table.set(button.name(), order, {stored.keyCode, stored.modifierBits}, attempted, id != 0);
    show(form, button, &entry, stored.keyField, stored.modifierField);
    updateRetryTimer();
}

void onSoundButtonRightUp(rt::Control& button) { openFor(button); }

void onStopRightUp(rt::Control& button) { openFor(button); }

void onHotkeyFired(rt::Form& form, int id) {
    if (!hotkeyRegistry().handedOut(id)) return;
    const HotkeyEntry* entry = state().table.live(id);
    if (!entry) return;
    rt::Control* button = form.find(entry->button);
    if (!button) return;
    if (entry->button == kStopButton) onStopClicked(*button);
    else if (isCustom(entry->button)) onCustomButtonClicked(*button); // an unbound one plays nothing
    else playClip(clipPath(*button), button);
}

void retryRefusedHotkeys() {
    HotkeyState& s = state();
    if (!s.form || !s.form->hwnd() || !s.table.anyRefused()) return;
    HWND window = s.form->hwnd();
    const std::vector<std::wstring> taken = s.table.retry([window](int id, const Combination& c) {
        return hotkeyRegistry().registerAgain(window, id, c.modifierBits, c.keyCode);
    });
    if (taken.empty()) return;
    showAll(*s.form);
    updateRetryTimer();
    notifyChanged();
}

void onBoardActivated() { retryRefusedHotkeys(); }

std::vector<HotkeyListRow> hotkeyList(rt::Form& form) {
    struct Placed {
        std::tuple<int, int, int, int> place; // page, top, left, board order
        HotkeyListRow row;
    };
    std::vector<Placed> placed;
    for (const HotkeyEntry& e : state().table.entries()) {
        rt::Control* c = form.find(e.button);
        if (!c) continue;
        const rt::ControlSpec& spec = c->spec();
        placed.push_back({{spec.page, spec.y, spec.x, e.order},
                          {e.button, spec.page, c->caption(),
                           hotkeyText(e.combination.keyCode, e.combination.modifierBits), e.live}});
    }
    for (rt::Control* c : form.withPrefix(kCustomButtonPrefix)) {
        if (c->tag().empty() || state().table.find(c->name())) continue;
        const rt::ControlSpec& spec = c->spec();
        placed.push_back({{spec.page, spec.y, spec.x, boardOrder(form, c->name())},
                          {std::wstring(c->name()), spec.page, c->caption(), {}, false}});
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.place < b.place; });
    std::vector<HotkeyListRow> rows;
    rows.reserve(placed.size());
    for (Placed& p : placed) rows.push_back(std::move(p.row));
    return rows;
}

void editHotkey(rt::Form& form, std::wstring_view button, HWND owner) {
    const BoardContext& context = boardContext();
    rt::Control* control = form.find(button);
    if (!control || !control->hwnd() || !context.openHotkeyDialog || hotkeyKey(button).empty()) return;
    HotkeyDialogRequest request{control->caption()};
    if (const HotkeyEntry* e = state().table.find(button)) {
        request.keyCode = e->combination.keyCode;
        request.modifierBits = e->combination.modifierBits;
    }
    const std::wstring name(button);
    context.openHotkeyDialog(owner, request, [&form, name](HWND dialog, int keyCode, unsigned flags) {
        return onHotkeyDialogOk(form, name, dialog, keyCode, flags);
    });
}

void clearHotkey(rt::Form& form, std::wstring_view button) {
    const std::wstring key = hotkeyKey(button);
    if (key.empty()) return;
    // Cleared: the key leaves the file and the combination is released.
    settings::SettingsStore::write(settings::settingsFile(settings::kMainSettings), kHotkeySection, key, nullptr);
    if (const HotkeyEntry* e = state().table.find(button)) release(form, *e);
    state().table.remove(button);
    if (rt::Control* c = form.find(button)) show(form, *c, nullptr);
    showAll(form);
    retryRefusedHotkeys();
    updateRetryTimer();
    notifyChanged();
}

void reloadHotkey(rt::Form& form, rt::Control& button) {
    if (const HotkeyEntry* e = state().table.find(button.name())) release(form, *e);
    state().table.remove(button.name());
    const settings::SettingsView stored(settings::settingsFile(settings::kMainSettings));
    setUpHotkey(form, button, stored, boardOrder(form, button.name()));
    showAll(form);
    retryRefusedHotkeys();
    notifyChanged();
}

void setHotkeysChanged(std::function<void()> listener) { state().changed = std::move(listener); }

} // namespace board
