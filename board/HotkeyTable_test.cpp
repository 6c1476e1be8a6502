/*
 * Tests the table's order, its holder and live lookups, the retry of refused entries and the
 * tooltip text. FakeSystem's tryRegister refuses a combination held elsewhere or already
 * registered under any id. It counts every attempt and records the id of each one taken, so the
 * tests can check how many attempts a retry made and under which id a key was taken.
 */
#include "board/HotkeyTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace board {
namespace {

// Bits 3 are Ctrl and Shift (1 + 2); the tooltip test shows key 65 as A.
const Combination kCtrlShiftA{65, 3};
const Combination kCtrlShiftB{66, 3};

// The system as the table sees it: combinations another program holds, and every attempt made.
struct FakeSystem {
    std::set<std::pair<int, int>> heldElsewhere;
    std::map<int, std::pair<int, int>> registered; // id -> combination
    int attempts = 0;
    HotkeyTable::TryRegister tryRegister() {
        return [this](int id, const Combination& c) {
            ++attempts;
            const std::pair key{c.keyCode, c.modifierBits};
            if (heldElsewhere.contains(key)) return false;
            // An id that already holds the combination refuses the attempt, so a second button
            // cannot take a combination the first still has.
            for (const auto& [other, combination] : registered)
                if (combination == key) return false;
            registered[id] = key;
            return true;
        };
    }
};

TEST(HotkeyTable, KeepsTheBoardsOrderWhateverTheOrderOfSetting) {
    HotkeyTable table;
    table.set(L"c", 30, kCtrlShiftA, 3, true);
    table.set(L"a", 10, kCtrlShiftB, 1, true);
    table.set(L"b", 20, {70, 0}, 2, false);
    std::wstring order;
    for (const HotkeyEntry& e : table.entries()) order += e.button;
    EXPECT_EQ(order, L"abc");
    // Set again, a button keeps one entry.
    table.set(L"a", 10, {71, 0}, 4, true);
    EXPECT_EQ(table.entries().size(), 3u);
    EXPECT_EQ(table.find(L"a")->combination, (Combination{71, 0}));
    table.remove(L"a");
    EXPECT_EQ(table.find(L"a"), nullptr);
}

TEST(HotkeyTable, ModifierBitsBeyondAltAreNotPartOfTheCombination) {
    // 99 & 7 is 3, so the constructor masks 99 down to Ctrl and Shift.
    EXPECT_EQ((Combination{65, 99}), kCtrlShiftA);
}

TEST(HotkeyTable, TheHolderIsALiveEntryOfAnotherButton) {
    HotkeyTable table;
    table.set(L"first", 1, kCtrlShiftA, 33001, true);
    table.set(L"second", 2, kCtrlShiftA, 33002, false);
    EXPECT_EQ(table.holder(kCtrlShiftA, L"second")->button, L"first");
    EXPECT_EQ(table.holder(kCtrlShiftA, L"first"), nullptr);
    EXPECT_EQ(table.holder(kCtrlShiftB), nullptr);
    EXPECT_EQ(table.live(33001)->button, L"first");
    EXPECT_EQ(table.live(33002), nullptr); // refused: its id names no button
}

TEST(HotkeyTable, ARefusedKeyIsTakenOnceTheOtherProgramLetsGoUnderItsOwnId) {
    FakeSystem system;
    system.heldElsewhere.insert({65, 3});
    HotkeyTable table;
    table.set(L"clip", 1, kCtrlShiftA, 33005, false);
    EXPECT_TRUE(table.anyRefused());
    // While the key is held elsewhere, each retry makes exactly one attempt, under id 33005, so
    // 500 retries make 500 attempts.
    for (int i = 0; i < 500; ++i) EXPECT_TRUE(table.retry(system.tryRegister()).empty());
    EXPECT_EQ(system.attempts, 500);
    system.heldElsewhere.clear();
    EXPECT_EQ(table.retry(system.tryRegister()), std::vector<std::wstring>{L"clip"});
    // Taken under the id the refused entry was set with, not a new one.
    EXPECT_EQ(system.registered.at(33005), std::pair(65, 3));
    EXPECT_FALSE(table.anyRefused());
    EXPECT_EQ(table.live(33005)->button, L"clip");
    // Nothing refused: nothing is tried.
    EXPECT_TRUE(table.retry(system.tryRegister()).empty());
    EXPECT_EQ(system.attempts, 501);
}

TEST(HotkeyTable, ACombinationAnotherButtonHoldsIsNotTriedUntilThatButtonLetsGo) {
    FakeSystem system;
    HotkeyTable table;
    // The system holds the combination for first before the table knows of it.
    ASSERT_TRUE(system.tryRegister()(33001, kCtrlShiftA));
    table.set(L"first", 1, kCtrlShiftA, 33001, true);
    table.set(L"second", 2, kCtrlShiftA, 33002, false);
    EXPECT_TRUE(table.retry(system.tryRegister()).empty());
    // Only that direct attempt was made: retry skipped second because first, which is live, holds
    // its combination.
    EXPECT_EQ(system.attempts, 1);
    system.registered.erase(33001);
    table.remove(L"first");
    EXPECT_EQ(table.retry(system.tryRegister()), std::vector<std::wstring>{L"second"});
}

TEST(HotkeyTable, OfTwoRefusedButtonsWithOneCombinationTheEarlierGetsItWhenItIsFree) {
    FakeSystem system;
    HotkeyTable table;
    table.set(L"later", 9, kCtrlShiftA, 33002, false);
    // Though set after later, earlier sorts before it (3 < 9), so retry tries it first and later
    // then finds it as holder.
    table.set(L"earlier", 3, kCtrlShiftA, 33001, false);
    EXPECT_EQ(table.retry(system.tryRegister()), std::vector<std::wstring>{L"earlier"});
    EXPECT_FALSE(table.find(L"later")->live);
    EXPECT_EQ(table.holder(kCtrlShiftA, L"later")->button, L"earlier");
}

TEST(HotkeyTable, TheTooltipSaysWhoHoldsARefusedKey) {
    HotkeyEntry entry{L"b", 1, kCtrlShiftA, 33001, true};
    EXPECT_EQ(hotkeyTip(entry, L""), L"快捷键:Ctrl + Shift + A");
    entry.live = false;
    // An empty caption means another program holds the key.
    EXPECT_EQ(hotkeyTip(entry, L""), L"快捷键:Ctrl + Shift + A（被其他程序占用，暂未生效）");
    EXPECT_EQ(hotkeyTip(entry, L"掌声"), L"快捷键:Ctrl + Shift + A（被「掌声」占用，暂未生效）");
}

} // namespace
} // namespace board
