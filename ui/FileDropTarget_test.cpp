/*
 * Checks dropFilesPaths against hand-built blocks: a wide list with non-ASCII names, an ANSI list,
 * a list cut short, sizes at or below the header, a null block and an offset past the block.
 */
#include "ui/FileDropTarget.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace ui {
namespace {

// The header's pFiles points just past itself, and the list follows. The ANSI form keeps only the
// low byte of each character, so ANSI lists here use plain ASCII names.
std::vector<unsigned char> block(const std::wstring& list, bool wide = true) {
    std::vector<unsigned char> bytes(sizeof(DROPFILES));
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = wide;
    std::memcpy(bytes.data(), &header, sizeof header);
    if (wide) {
        const auto* p = reinterpret_cast<const unsigned char*>(list.data());
        bytes.insert(bytes.end(), p, p + list.size() * sizeof(wchar_t));
    } else {
        for (wchar_t c : list) bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

// A literal with its embedded nulls, without the one the compiler adds.
template <size_t N>
std::wstring names(const wchar_t (&text)[N]) {
    // N - 1 drops only the compiler's final null and keeps the embedded ones, so each list ends in
    // a single null.
    return std::wstring(text, N - 1);
}

TEST(FileDropTarget, PathsOfADropFilesBlock) {
    using Paths = std::vector<std::wstring>;
    const std::wstring three = names(L"C:\\音效\\掌声.mp3\0D:\\a b.wav\0Z:\\tmp\\x.mid\0");
    EXPECT_EQ(dropFilesPaths(block(three).data(), block(three).size()),
              (Paths{L"C:\\音效\\掌声.mp3", L"D:\\a b.wav", L"Z:\\tmp\\x.mid"}));
    const std::wstring ansi = names(L"C:\\a.mp3\0C:\\b.txt\0");
    EXPECT_EQ(dropFilesPaths(block(ansi, false).data(), block(ansi, false).size()), (Paths{L"C:\\a.mp3", L"C:\\b.txt"}));
    // Cut short, the list ends where the block does; a header alone or less holds nothing.
    const std::vector<unsigned char> cut = block(names(L"C:\\a.mp3\0C:\\b"));
    // The last name has no terminator and is returned whole, up to the end of the block.
    EXPECT_EQ(dropFilesPaths(cut.data(), cut.size()), (Paths{L"C:\\a.mp3", L"C:\\b"}));
    // A size equal to the header puts pFiles at the size, which is rejected.
    EXPECT_TRUE(dropFilesPaths(cut.data(), sizeof(DROPFILES)).empty());
    EXPECT_TRUE(dropFilesPaths(cut.data(), 3).empty());
    EXPECT_TRUE(dropFilesPaths(nullptr, 100).empty());
    // An offset past the block.
    std::vector<unsigned char> wrong = block(three);
    reinterpret_cast<DROPFILES*>(wrong.data())->pFiles = 100000;
    EXPECT_TRUE(dropFilesPaths(wrong.data(), wrong.size()).empty());
}

} // namespace
} // namespace ui
