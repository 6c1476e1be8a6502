/*
 * Keeps the hotkey entries in one vector sorted by board order, so every scan meets earlier
 * buttons first. set replaces a button's entry and inserts it at its order. holder and live look
 * only at entries the system took. retry walks the refused entries, skips any whose combination
 * another button's live entry holds, and marks live those the handed-in registration accepts.
 * hotkeyTip builds the tooltip from the entry and the holder's caption.
 */
#include "board/HotkeyTable.h"

#include "board/HotkeyCodes.h"

#include <algorithm>

namespace board {

HotkeyEntry& HotkeyTable::set(std::wstring_view button, int order, const Combination& combination, int id,
                              bool live) {
    remove(button);
    // upper_bound puts a new entry after those of equal order, so ties keep the order in which
    // they were set.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), order,
                                     [](int o, const HotkeyEntry& e) { return o < e.order; });
    return *entries_.insert(at, HotkeyEntry{std::wstring(button), order, combination, id, live});
}

void HotkeyTable::remove(std::wstring_view button) {
    std::erase_if(entries_, [button](const HotkeyEntry& e) { return e.button == button; });
}

HotkeyEntry* HotkeyTable::find(std::wstring_view button) {
    for (HotkeyEntry& e : entries_)
        if (e.button == button) return &e;
    return nullptr;
}

const HotkeyEntry* HotkeyTable::live(int id) const {
    for (const HotkeyEntry& e : entries_)
        if (e.live && e.id == id) return &e;
    return nullptr;
}

const HotkeyEntry* HotkeyTable::holder(const Combination& combination, std::wstring_view except) const {
    for (const HotkeyEntry& e : entries_)
        if (e.live && e.combination == combination && e.button != except) return &e;
    return nullptr;
}

bool HotkeyTable::anyRefused() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const HotkeyEntry& e) { return !e.live; });
}

std::vector<std::wstring> HotkeyTable::retry(const TryRegister& tryRegister) {
    std::vector<std::wstring> taken;
    for (HotkeyEntry& e : entries_) {
        // An entry taken earlier in this same pass is already live, so a later entry with the same
        // combination finds it as holder and is skipped; the earlier one wins.
        if (e.live || holder(e.combination, e.button)) continue;
        if (!tryRegister(e.id, e.combination)) continue;
        e.live = true;
        taken.push_back(e.button);
    }
    return taken;
}

std::wstring hotkeyTip(const HotkeyEntry& entry, std::wstring_view holderCaption) {
    std::wstring tip = L"快捷键:" + hotkeyText(entry.combination.keyCode, entry.combination.modifierBits);
    if (entry.live) return tip;
    if (holderCaption.empty()) return tip + L"（被其他程序占用，暂未生效）";
    return tip + L"（被「" + std::wstring(holderCaption) + L"」占用，暂未生效）";
}

} // namespace board
