/*
 * Tests the drop rules with fixed inputs: which names count as playable, how a dropped file's
 * button name is cut, which slots take three files for each target and bound set, and how left-out
 * files are counted and worded. Two helpers turn slot lists into a BoundSlots array and a plan
 * back into its slot numbers, so cases compare plain vectors.
 */
#include "board/CustomDrop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace board {
namespace {

// Indexes by slot number directly, since index 0 is unused; unlisted slots stay false.
BoundSlots boundAt(std::initializer_list<int> slots) {
    BoundSlots bound{};
    for (int slot : slots) bound[static_cast<size_t>(slot)] = true;
    return bound;
}

std::vector<int> slotsOf(const DropPlan& plan) {
    std::vector<int> slots;
    for (const DropBinding& b : plan.bindings) slots.push_back(b.slot);
    return slots;
}

TEST(CustomDrop, PlayableFilesByExtension) {
    for (const char16_t* path : {u"a.mp3", u"C:\\x\\B.MP3", u"c.Wav", u"d.mid", u"e.MIDI", u"Z:/t/f.mp3"})
        EXPECT_TRUE(playableByName(path));
    for (const char16_t* path : {u"a.txt", u".mp3", u"C:\\dir.mp3\\x", u"mp3", u"a.mp3.bak", u"a.wma", u""})
        EXPECT_FALSE(playableByName(path));
}

TEST(CustomDrop, NamesLoseTheExtensionAndKeepThirtyBytes) {
    EXPECT_EQ(droppedName(u"C:\\音效\\掌声 欢呼.mp3"), u"掌声 欢呼");
    EXPECT_EQ(droppedName(u"Z:/a.b/c.d.wav"), u"c.d");
    // Sixteen two-byte characters make 32 bytes, so the sixteenth is cut along with the extension.
    EXPECT_EQ(droppedName(u"D:\\一二三四五六七八九十甲乙丙丁戊己.mp3"), u"一二三四五六七八九十甲乙丙丁戊");
    // One byte for 'a' plus fourteen characters is 29 bytes; the fifteenth would reach 31, so it
    // is dropped.
    EXPECT_EQ(droppedName(u"D:\\a一二三四五六七八九十甲乙丙丁戊.mp3"), u"a一二三四五六七八九十甲乙丙丁");
}

TEST(CustomDrop, WhichButtonsTakeTheFiles) {
    const std::vector<DroppedItem> three{{u"a.mp3"}, {u"b.wav"}, {u"c.mid"}};
    struct Case {
        const char* what;
        int target;
        BoundSlots bound;
        std::vector<int> slots;
    };
    // Target 7 with 7 and 8 bound: 7 is replaced, 8 skipped, giving 9 and 10. Target 29 with 1
    // bound: 29, then 30, then the wrap skips 1 and takes 2.
    const Case cases[] = {
        {"elsewhere, empty board", 0, boundAt({}), {1, 2, 3}},
        {"elsewhere, bound ones skipped", 0, boundAt({1, 3}), {2, 4, 5}},
        {"on a free button", 7, boundAt({}), {7, 8, 9}},
        {"on a bound button, which is replaced", 7, boundAt({7, 8}), {7, 9, 10}},
        {"past the last button: from the first", 29, boundAt({1}), {29, 30, 2}},
    };
    for (const Case& c : cases) {
        const DropPlan plan = planDrop(three, c.target, c.bound);
        EXPECT_EQ(slotsOf(plan), c.slots) << c.what;
        EXPECT_EQ(plan.unsupported + plan.noRoom, 0) << c.what;
    }
}

TEST(CustomDrop, LeftOutFilesAreCountedAndSaid) {
    // Three of these are left out as unsupported: the text file, the folder and the document.
    const std::vector<DroppedItem> items{{u"notes.txt"}, {u"C:\\folder", true}, {u"a.mp3"}, {u"b.mp3"}, {u"x.doc"}};
    BoundSlots full{};
    // Index 0 is filled too, which is harmless since it is unused; only slot 4 is left free.
    full.fill(true);
    full[4] = false;
    // a.mp3 takes slot 4 and b.mp3 has no room, so noRoom is 1.
    const DropPlan plan = planDrop(items, 0, full);
    EXPECT_EQ(slotsOf(plan), std::vector<int>{4});
    EXPECT_EQ(plan.bindings[0].name, u"a");
    EXPECT_EQ(plan.unsupported, 3);
    EXPECT_EQ(plan.noRoom, 1);
    // The unsupported line comes first; the two lines are joined by CRLF.
    EXPECT_EQ(leftOutMessage(plan), u"已忽略 3 个不支持的文件\r\n已忽略 1 个文件：没有空闲的自定义按钮");
    EXPECT_EQ(leftOutMessage(planDrop({{u"a.mp3"}}, 0, BoundSlots{})), u"");
    // A drop on slot 3 with nothing playable binds nothing and says only the unsupported count.
    EXPECT_EQ(leftOutMessage(planDrop({{u"a.txt"}, {u"d", true}}, 3, BoundSlots{})), u"已忽略 2 个不支持的文件");
}

} // namespace
} // namespace board
