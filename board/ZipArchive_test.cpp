/*
 * Round-trips archives through ZipWriter and ZipReader over byte vectors held in memory, then
 * patches single bytes of a written archive to check what the reader refuses. archive() gathers
 * the writer's output through an appending sink, readerOf() serves reads from a vector, and
 * contentOf() collects an extracted entry with its error. The read callback holds a reference to
 * the vector, so the vector must outlive the reader built on it.
 */
#include "board/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace board {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes archive(const std::vector<std::pair<std::string, Bytes>>& files) {
    Bytes out;
    ZipWriter writer([&out](const void* data, std::size_t count) {
        const auto* p = static_cast<const unsigned char*>(data);
        out.insert(out.end(), p, p + count);
        return true;
    });
    for (const auto& [name, content] : files) EXPECT_EQ(writer.add(name, content), ZipError::None);
    EXPECT_EQ(writer.finish(), ZipError::None);
    return out;
}

ZipReader readerOf(const Bytes& zip) {
    return ZipReader(
        [&zip](std::uint64_t offset, void* to, std::size_t count) {
            // Compares offset with the size before subtracting, so offset plus count is never
            // formed and a huge offset cannot wrap round into range.
            if (offset > zip.size() || count > zip.size() - offset) return false;
            std::memcpy(to, zip.data() + offset, count);
            return true;
        },
        zip.size());
}

std::pair<ZipError, Bytes> contentOf(const ZipReader& reader, const ZipEntry& entry, std::uint64_t limit = UINT64_MAX) {
    Bytes out;
    const ZipError e = reader.extract(entry, [&out](const void* data, std::size_t count) {
        const auto* p = static_cast<const unsigned char*>(data);
        out.insert(out.end(), p, p + count);
        return true;
    }, limit);
    return {e, out};
}

// Offset of the first central directory record.
std::size_t centralAt(const Bytes& zip) {
    // Returns 0 when nothing matches; a real record is never at 0, since a local header always
    // comes first, and the lying-entries test asserts the result is above 0.
    for (std::size_t i = 0; i + 4 <= zip.size(); ++i)
        if (zip[i] == 0x50 && zip[i + 1] == 0x4b && zip[i + 2] == 1 && zip[i + 3] == 2) return i;
    return 0;
}

void set32(Bytes& zip, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Text of words in a varying order: deflates to about a third, as sound files never do but well within what
// a reader accepts.
Bytes compressible() {
    const char* words[] = {"掌声 ", "applause ", "欢呼 ", "drum ", "锣 ", "bell ", "音效 ", "music "};
    Bytes b;
    // A fixed seed makes each call return the same bytes, which the round trip relies on when it
    // compares an extracted entry with a fresh call.
    std::uint32_t state = 12345;
    while (b.size() < 20000) {
        // Bits 16 and up of the state pick one of the eight words; the loop stops at the first
        // word that takes the length to 20000 or past it.
        state = state * 1103515245u + 12345u;
        for (const char* c = words[(state >> 16) % 8]; *c; ++c) b.push_back(static_cast<unsigned char>(*c));
    }
    return b;
}

TEST(ZipArchive, WrittenEntriesReadBackWithTheirNames) {
    Bytes noise(5000);
    std::uint32_t state = 2463534242u; // xorshift: bytes no deflate can shorten
    for (unsigned char& b : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<unsigned char>(state >> 24);
    }
    // Text that deflates, noise the writer stores, and an empty entry that must read back as no
    // bytes and no error.
    const Bytes zip = archive({{"掌声 欢呼.mp3", compressible()}, {"noise.wav", noise}, {"empty.mid", {}}});
    const ZipReader reader = readerOf(zip);
    ASSERT_EQ(reader.error(), ZipError::None);
    ASSERT_EQ(reader.entries().size(), 3u);
    EXPECT_EQ(reader.entries()[0].name, "掌声 欢呼.mp3");
    EXPECT_TRUE(reader.entries()[0].utf8);
    EXPECT_EQ(reader.entries()[0].method, 8) << "text deflates";
    EXPECT_EQ(reader.entries()[1].method, 0) << "noise is stored";
    EXPECT_EQ(contentOf(reader, reader.entries()[0]).second, compressible());
    EXPECT_EQ(contentOf(reader, reader.entries()[1]).second, noise);
    EXPECT_EQ(contentOf(reader, reader.entries()[2]), (std::pair{ZipError::None, Bytes{}}));
    EXPECT_FALSE(reader.entries()[0].symlink || reader.entries()[0].directory);
}

TEST(ZipArchive, EveryTruncationIsRefusedOrReadsWhatIsThere) {
    const Bytes zip = archive({{"a.mp3", compressible()}, {"b.mp3", bytesOf("short")}});
    // Every proper prefix, from empty to one byte short, loses at least part of the end record
    // written last, and each must leave an error and an empty reader.
    for (std::size_t length = 0; length < zip.size(); ++length) {
        const Bytes cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(length));
        const ZipReader reader = readerOf(cut);
        EXPECT_NE(reader.error(), ZipError::None) << length;
        EXPECT_TRUE(reader.entries().empty()) << length;
    }
}

TEST(ZipArchive, EntriesThatLieAboutTheirContentAreRefused) {
    const Bytes good = archive({{"a.mp3", compressible()}});
    const std::size_t central = centralAt(good);
    ASSERT_GT(central, 0u);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        ZipError read, extract;
    };
    // Each case patches one field of the only central directory record: read is what the
    // constructor must report, extract is checked only when the read succeeds. The sizes 100 and
    // 30000 both misstate about 20000 bytes of text, and 0xFFFFFFFF is the marker of a ZIP64 size.
    const Case cases[] = {
        {"declares fewer bytes than it inflates to", central + 24, 100, ZipError::None, ZipError::SizeMismatch},
        {"declares more bytes than it inflates to", central + 24, 30000, ZipError::None, ZipError::SizeMismatch},
        {"another CRC", central + 16, 0x12345678, ZipError::None, ZipError::Checksum},
        {"data past the directory", central + 20, 0x7FFFFFF0, ZipError::Truncated, ZipError::None},
        {"local header elsewhere", central + 42, 7, ZipError::Corrupt, ZipError::None},
        {"another method", central + 10, 14, ZipError::Unsupported, ZipError::None},
        {"encrypted", central + 8, 0x0801, ZipError::Unsupported, ZipError::None},
        {"a ZIP64 size", central + 24, 0xFFFFFFFF, ZipError::Unsupported, ZipError::None},
    };
    for (const Case& c : cases) {
        Bytes zip = good;
        // Flags and method are two-byte fields, the rest four; 0x0801 sets bit 0 with bit 11, so
        // the name stays UTF-8 and only the encryption bit is added.
        if (c.at == central + 10 || c.at == central + 8) {
            zip[c.at] = static_cast<unsigned char>(c.value);
            zip[c.at + 1] = static_cast<unsigned char>(c.value >> 8);
        } else {
            set32(zip, c.at, c.value);
        }
        const ZipReader reader = readerOf(zip);
        EXPECT_EQ(reader.error(), c.read) << c.what;
        if (c.read == ZipError::None) {
            ASSERT_EQ(reader.entries().size(), 1u) << c.what;
            EXPECT_EQ(contentOf(reader, reader.entries()[0]).first, c.extract) << c.what;
        }
    }
}

TEST(ZipArchive, LimitsAndLinksAreTold) {
    Bytes zip = archive({{"a.mp3", compressible()}, {"link.mp3", bytesOf("/etc/passwd")}});
    const ZipReader plain = readerOf(zip);
    ASSERT_EQ(plain.error(), ZipError::None);
    // A limit of 1000 under the declared size of about 20000 is refused before any data is read.
    EXPECT_EQ(contentOf(plain, plain.entries()[0], 1000).first, ZipError::TooLarge);
    // The second entry as a Unix symbolic link: made on Unix (host 3), mode 0120777.
    std::size_t second = centralAt(zip);
    // Skips the first record, 46 fixed bytes plus the five of the name a.mp3; in the second, byte
    // 5 is the high byte of version made by and 38 starts the external attributes, whose high half
    // holds the mode.
    second += 46 + 5;
    zip[second + 5] = 3;
    set32(zip, second + 38, 0120777u << 16);
    const ZipReader links = readerOf(zip);
    ASSERT_EQ(links.error(), ZipError::None);
    EXPECT_FALSE(links.entries()[0].symlink);
    EXPECT_TRUE(links.entries()[1].symlink);
}

TEST(ZipArchive, NotZipsAreNotRead) {
    // Empty input, a two-byte text, 100 bytes with no record, and 22 zero bytes, the length of an
    // end record but without its signature.
    for (const Bytes& bytes : {Bytes{}, bytesOf("PK"), bytesOf(std::string(100, 'x')), Bytes(22, 0)})
        EXPECT_EQ(readerOf(bytes).error(), ZipError::NotZip);
}

TEST(ZipArchive, AFailingSinkStopsTheWriter) {
    int calls = 0;
    // The first sink call succeeds and every later one fails, so add fails part way; finish must
    // then report WriteFailed as well.
    ZipWriter writer([&calls](const void*, std::size_t) { return ++calls < 2; });
    EXPECT_EQ(writer.add("a.mp3", bytesOf("abc")), ZipError::WriteFailed);
    EXPECT_EQ(writer.finish(), ZipError::WriteFailed);
}

} // namespace
} // namespace board
