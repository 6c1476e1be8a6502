/*
 * Decides how files dropped on the custom page are bound: which paths count as playable by their
 * extension, what caption each one suggests, which buttons take them and in what order, and the
 * text that reports what was left out. planDrop only plans. It reads the bound-slot flags and
 * returns the bindings together with counts of unsupported items and of items with no room, which
 * leftOutMessage turns into text for the user.
 */
#include "board/CustomDrop.h"

#include "board/CustomSoundText.h"
#include "settings/GbkCodec.h"

#include <string>

namespace board {

namespace {

std::u16string_view fileNameOf(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Folds ASCII letters only, so the extension check ignores case for A–Z; the tails passed in must
// already be lowercase.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool endsWithNoCase(std::u16string_view text, std::u16string_view tail) {
    if (text.size() < tail.size()) return false;
    const std::u16string_view end = text.substr(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (lower(end[i]) != tail[i]) return false;
    return true;
}

std::u16string decimal(int n) {
    const std::string digits = std::to_string(n);
    return {digits.begin(), digits.end()};
}

} // namespace

bool playableByName(std::u16string_view path) {
    const std::u16string_view name = fileNameOf(path);
    for (std::u16string_view extension : {u".mp3", u".wav", u".mid", u".midi"})
        if (name.size() > extension.size() && endsWithNoCase(name, extension)) return true;
    return false;
}

std::u16string droppedName(std::u16string_view path) {
    std::u16string_view name = fileNameOf(path);
    const size_t dot = name.find_last_of(u'.');
    // dot > 0 keeps a name like .hidden whole instead of leaving it empty; the result then goes
    // through gbkPrefixWithin with kSuggestionBytes.
    if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::u16string(settings::gbkPrefixWithin(name, kSuggestionBytes));
}

DropPlan planDrop(const std::vector<DroppedItem>& items, int targetSlot, const BoundSlots& bound) {
    DropPlan plan;
    // An out-of-range target is treated as 0, a drop that is not on a button, and then files start
    // at slot 1.
    if (targetSlot < 0 || targetSlot > kCustomButtonCount) targetSlot = 0;
    // The buttons in the order they take files: the one dropped on, then the free ones after it, then
    // the free ones before it.
    std::vector<int> order;
    if (targetSlot != 0) order.push_back(targetSlot);
    const int first = targetSlot == 0 ? 1 : targetSlot + 1;
    for (int i = 0; i < kCustomButtonCount; ++i) {
        // Walks all slots in a circle from first. With 30 buttons and target 28, first is 29,
        // giving 29, 30, 1, 2, … 28; 28 itself is skipped because it is already at the front, and
        // bound slots are skipped. The target goes first even when it is bound.
        const int slot = (first - 1 + i) % kCustomButtonCount + 1;
        if (slot != targetSlot && !bound[static_cast<size_t>(slot)]) order.push_back(slot);
    }
    size_t next = 0;
    for (const DroppedItem& item : items) {
        // Folders and unplayable files take no slot, so the next playable file still gets the next
        // button.
        if (item.folder || !playableByName(item.path)) {
            ++plan.unsupported;
        } else if (next < order.size()) {
            plan.bindings.push_back({order[next++], item.path, droppedName(item.path)});
        } else {
            ++plan.noRoom;
        }
    }
    return plan;
}

std::u16string leftOutMessage(const DropPlan& plan) {
    std::u16string text;
    if (plan.unsupported > 0) text += u"已忽略 " + decimal(plan.unsupported) + u" 个不支持的文件";
    if (plan.noRoom > 0) {
        if (!text.empty()) text += u"\r\n";
        text += u"已忽略 " + decimal(plan.noRoom) + u" 个文件：没有空闲的自定义按钮";
    }
    return text;
}

} // namespace board
