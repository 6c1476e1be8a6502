// The zip container of an exported custom board: a small reader and writer of the zip format's stored and
// deflated entries, over zlib's raw deflate. No ZIP64, no encryption, one disk: an archive needing any of
// them is refused with a reason, never half read. The reader trusts nothing in the archive: every offset
// and size is checked against the archive's length before it is used, and an entry inflates only up to
// the size it declares. No Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// The largest ratio of an entry's size to its compressed size that a reader here accepts (a zip bomb's
// runs far past it); the writer stores what would deflate further, so its archives always read back.
inline constexpr std::uint64_t kMaxZipRatio = 200;

enum class ZipError {
    None,
    NotZip,        // no end of central directory
    Truncated,     // an offset or size past the end of the archive
    Corrupt,       // a record's signature or fields do not agree
    Unsupported,   // ZIP64, several disks, encryption, a method other than stored and deflate
    SizeMismatch,  // the entry inflates to another size than it declares
    Checksum,      // the entry's CRC-32 is not the one declared
    TooLarge,      // past the caller's limit
    WriteFailed,   // the sink refused the data
};

struct ZipEntry {
    std::string name;    // as stored: UTF-8 when utf8 is set, else the bytes of the writer's code page
    bool utf8 = false;   // general purpose flag bit 11
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t dataOffset = 0; // where the entry's data starts, past its local header
    bool symlink = false;         // a Unix symbolic link (made on Unix, mode S_IFLNK)
    bool directory = false;       // a name ending in '/' or the DOS directory attribute
};

// Reads `count` bytes at `offset` of the archive into `to`; false when it cannot.
using ZipReadAt = std::function<bool(std::uint64_t offset, void* to, std::size_t count)>;
// Takes the next bytes of an entry's content (or of the archive being written); false stops with WriteFailed.
using ZipSink = std::function<bool(const void* data, std::size_t count)>;

class ZipReader {
  public:
    // Reads the central directory of an archive of `size` bytes. On failure `error` says why and the
    // reader holds no entries.
    ZipReader(ZipReadAt readAt, std::uint64_t size);
    [[nodiscard]] ZipError error() const { return error_; }
    [[nodiscard]] const std::vector<ZipEntry>& entries() const { return entries_; }

    // Inflates an entry into the sink, at most `limit` bytes: an entry declaring more is refused before a
    // byte is read (TooLarge). The whole content is checked against its declared size and CRC-32; the
    // sink may have taken part of it when that fails.
    ZipError extract(const ZipEntry& entry, const ZipSink& sink, std::uint64_t limit = UINT64_MAX) const;

  private:
    ZipError readDirectory();
    ZipReadAt readAt_;
    std::uint64_t size_;
    ZipError error_ = ZipError::None;
    std::vector<ZipEntry> entries_;
};

// Writes an archive to a sink, entry by entry, deflated (or stored where deflating gains nothing), with
// UTF-8 names.
class ZipWriter {
  public:
    explicit ZipWriter(ZipSink sink) : sink_(std::move(sink)) {}
    // One entry with the whole of its content. Fails past 4 GB in all.
    ZipError add(std::string_view utf8Name, const std::vector<unsigned char>& content);
    // The central directory; the archive is complete when this succeeds.
    ZipError finish();

  private:
    struct Written {
        std::string name;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t compressedSize, size, offset;
    };
    bool put(const void* data, std::size_t count);
    ZipSink sink_;
    std::vector<Written> written_;
    std::uint64_t offset_ = 0;
    bool failed_ = false;
};

// A short English word for a reason, for tests and logs.
const char* zipErrorName(ZipError error);

} // namespace board
