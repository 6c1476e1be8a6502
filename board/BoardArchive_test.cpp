/*
 * Tests the board archive code: the manifest round trip and its error texts, which zip entry names
 * count as safe, how buttons are placed on slots, and, with real files, an export followed by
 * inspection and two imports, plus failures that must leave nothing on disk. The pure tests call
 * readManifest, writeManifest, safeFileName, safeFolderName and assignButtons directly. The
 * BoardArchiveFiles fixture makes a folder under the system temp directory in SetUp and removes it
 * in TearDown, so each file test starts from an empty folder.
 */
#include "board/BoardArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace board {
namespace {

namespace fs = std::filesystem;

TEST(BoardArchive, ManifestReadsBackWhatWasWritten) {
    // The second name holds a tab, a backslash and CR LF, which collide with the manifest's field
    // and row separators and so must survive escaping. The third uses a character outside the BMP,
    // a surrogate pair in UTF-16, to test the UTF-8 conversion both ways.
    const std::vector<BoardButton> buttons{
        {7, u"我的掌声", u"掌声.mp3", u"66,3", u"-4.5"},
        {30, u"tab\there\\and\r\nlines", u"x.wav", u"", u"none"},
        {1, u"🎵 音乐", u"🎵.mid", u"", u""},
    };
    // Rows are compared by index, so readManifest must keep them in the order written (7, 30, 1),
    // not sorted by number.
    const ManifestRead read = readManifest(writeManifest(buttons));
    ASSERT_EQ(read.error, u"");
    ASSERT_EQ(read.buttons.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.buttons[i].number, buttons[i].number);
        EXPECT_EQ(read.buttons[i].name, buttons[i].name);
        EXPECT_EQ(read.buttons[i].file, buttons[i].file);
        EXPECT_EQ(read.buttons[i].hotkey, buttons[i].hotkey);
        EXPECT_EQ(read.buttons[i].loudness, buttons[i].loudness);
    }
}

TEST(BoardArchive, BadManifestsSayWhy) {
    const std::string header = "button\tname\tfile\thotkey\tloudness\n";
    struct Case {
        std::string text;
        std::u16string says;
    };
    // Each case breaks one rule, and only a fragment of the reason is checked. A non-numeric
    // number such as x gets the same out-of-range text as 0, 31 and -1.
    const Case cases[] = {
        {header + "1\t\xB0\xB4\xC5\xA5\ta.mp3\t\t\n", u"不是 UTF-8"},
        {"1\ta\ta.mp3\t\t\n", u"第一行"},
        {header + "0\ta\ta.mp3\t\t\n", u"不在 1–30 之间"},
        {header + "31\ta\ta.mp3\t\t\n", u"不在 1–30 之间"},
        {header + "-1\ta\ta.mp3\t\t\n", u"不在 1–30 之间"},
        {header + "x\ta\ta.mp3\t\t\n", u"不在 1–30 之间"},
        {header + "3\ta\ta.mp3\t\t\n3\tb\tb.mp3\t\t\n", u"按钮 3 出现了不止一次"},
        {header + "3\ta\ta.mp3\t\n", u"应有 5 栏"},
        {header + "3\ta\\q\ta.mp3\t\t\n", u"转义"},
        {header + "3\ta\t\t\t\n", u"没有文件名"},
        {header, u"没有任何按钮"},
    };
    for (const Case& c : cases) {
        const ManifestRead read = readManifest(c.text);
        EXPECT_NE(read.error.find(c.says), std::u16string::npos) << c.text;
        // A failed read returns no buttons at all, not the rows before the bad one; the duplicate
        // case checks this, since its first row is valid.
        EXPECT_TRUE(read.buttons.empty()) << c.text;
    }
}

TEST(BoardArchive, OnlyPlainFileNamesAreSafe) {
    // Names that only resemble reserved devices (con2, console) and names starting with a dot are
    // allowed. The refused list covers path parts, any colon, reserved names in any case with or
    // without an extension, a trailing dot or space, a forbidden character, a control character
    // and the empty name.
    for (const char16_t* name : {u"掌声.mp3", u"a b.wav", u"con2.mp3", u"console.mp3", u"🎵.mid", u".hidden.mp3"})
        EXPECT_TRUE(safeFileName(name)) << std::string(name, name + 3).size();
    for (const char16_t* name : {u"../a.mp3", u"..", u".", u"/etc/a.mp3", u"\\a.mp3", u"C:a.mp3", u"a:b.mp3",
                                 u"dir/a.mp3", u"dir\\a.mp3", u"CON", u"con.mp3", u"Nul.wav", u"COM1.mp3",
                                 u"lpt9.mid", u"aux .mp3", u"a.mp3.", u"a.mp3 ", u"a?.mp3", u"a\x01.mp3", u""})
        EXPECT_FALSE(safeFileName(name));
    // Forbidden characters become underscores, while a reserved name is kept whole behind a
    // prefix.
    EXPECT_EQ(safeFolderName(u"演出:备份/2024"), u"演出_备份_2024");
    EXPECT_EQ(safeFolderName(u"con"), u"导入_con");
}

TEST(BoardArchive, ButtonsGoToTheirNumbersOrTheFreeOnes) {
    // BoundSlots is indexed by slot number, so this marks buttons 1 and 5 as taken.
    const std::vector<BoardButton> buttons{{2, u"a", u"a.mp3"}, {5, u"b", u"b.mp3"}, {6, u"c", u"c.mp3"}};
    BoundSlots bound{};
    bound[1] = bound[5] = true;
    // With replace, each button keeps its own number even where that slot is bound.
    EXPECT_EQ(assignButtons(buttons, true, bound), (std::vector<int>{2, 5, 6}));
    // Without replace: 2 is free, so button 2 stays there. 5 is bound, so it takes the first free
    // slot left: 1 is bound and 2 is claimed, which gives 3. 6 is free and stays.
    EXPECT_EQ(assignButtons(buttons, false, bound), (std::vector<int>{2, 3, 6}));
    BoundSlots full{};
    full.fill(true);
    full[9] = false;
    // Only slot 9 is free and no button has number 9, so the first button takes it and the others
    // get 0.
    EXPECT_EQ(assignButtons(buttons, false, full), (std::vector<int>{9, 0, 0}));
}

class BoardArchiveFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The random seed and the test name keep the folder apart from other tests and runs.
        // remove_all clears anything left by an earlier run with the same name.
        root_ = fs::temp_directory_path() / ("board_archive_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "a");
        fs::create_directories(root_ / "b");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path write(const fs::path& path, const std::string& content) {
        // Binary mode writes the content byte for byte. The temporary stream is destroyed, and so
        // flushed and closed, before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path root_;
};

TEST_F(BoardArchiveFiles, AnExportedBoardUnpacksWithEveryFileOnceAndSameNamesKept) {
    // Two different files share one name in different folders, and button 3 reuses the first file.
    // The export must store the first file once and rename the second.
    const fs::path one = write(root_ / "a" / fs::path(u"掌声.mp3"), std::string(3000, 'a'));
    const fs::path other = write(root_ / "b" / fs::path(u"掌声.mp3"), std::string(2000, 'b'));
    const fs::path tone = write(root_ / "b" / "tone.wav", "RIFF....WAVE");
    const std::vector<ExportButton> buttons{
        {1, u"第一", one, u"", u"-3.0"}, {2, u"第二", other, u"66,3", u"none"}, {3, u"同一个", one, u"", u"-3.0"},
        {30, u"音", tone, u"", u""}};
    const fs::path zip = root_ / fs::path(u"演出 备份.zip");
    ASSERT_EQ(exportBoard(buttons, zip), u"");
    // The temporary file written beside the zip must be gone once the export succeeds.
    EXPECT_FALSE(fs::exists(root_ / fs::path(u"演出 备份.zip.part")));

    const ArchiveLook look = inspectArchive(zip);
    ASSERT_EQ(look.error, u"");
    ASSERT_EQ(look.buttons.size(), 4u);
    EXPECT_EQ(look.buttons[0].file, u"掌声.mp3");
    // The clash gets " (2)" before the extension, while button 3 points at the same entry as
    // button 1.
    EXPECT_EQ(look.buttons[1].file, u"掌声 (2).mp3");
    EXPECT_EQ(look.buttons[2].file, u"掌声.mp3");

    const fs::path custom = root_ / "program" / "data" / "custom";
    const Unpacked first = unpackArchive(zip, custom);
    ASSERT_EQ(first.error, u"");
    // The folder is named after the zip without its extension. It is placed in custom, which the
    // import creates along with its parents.
    EXPECT_EQ(first.folder, custom / fs::path(u"演出 备份"));
    EXPECT_EQ(read(first.buttons[0].file), std::string(3000, 'a'));
    EXPECT_EQ(read(first.buttons[1].file), std::string(2000, 'b'));
    EXPECT_EQ(first.buttons[1].hotkey, u"66,3");
    EXPECT_EQ(first.buttons[1].loudness, u"none");
    EXPECT_EQ(first.buttons[3].number, 30);
    // The folder holds the files and nothing else; a second import gets a folder of its own.
    EXPECT_EQ(std::distance(fs::directory_iterator(first.folder), {}), 3);
    const Unpacked second = unpackArchive(zip, custom);
    ASSERT_EQ(second.error, u"");
    EXPECT_EQ(second.folder, custom / fs::path(u"演出 备份 (2)"));
    // custom holds exactly the two import folders, so no temporary folder survived either import.
    EXPECT_EQ(std::distance(fs::directory_iterator(custom), {}), 2);
}

TEST_F(BoardArchiveFiles, AFailedImportLeavesNothing) {
    // Content that starts like a zip but cannot be read as an archive.
    const fs::path zip = write(root_ / "not.zip", "PK\x03\x04 not really");
    const fs::path custom = root_ / "program" / "data" / "custom";
    const Unpacked result = unpackArchive(zip, custom);
    EXPECT_NE(result.error, u"");
    // On failure not even the custom root or its parents are created.
    EXPECT_FALSE(fs::exists(root_ / "program"));
    // An export whose source file is missing must fail and leave neither the zip nor its temporary
    // file.
    EXPECT_NE(exportBoard({{1, u"x", root_ / "missing.mp3", u"", u""}}, root_ / "out.zip"), u"");
    EXPECT_FALSE(fs::exists(root_ / "out.zip"));
    EXPECT_FALSE(fs::exists(root_ / "out.zip.part"));
}

} // namespace
} // namespace board
