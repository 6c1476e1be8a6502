/*
 * Reads and writes zip archives of a single disk without ZIP64, through caller-supplied callbacks
 * that read at an offset or append bytes. ZipReader finds the end record near the archive's tail
 * and walks the central directory. It checks each entry against its local header before listing
 * it, so extract can later stream stored or deflated data to a sink while enforcing the declared
 * size and CRC. ZipWriter appends a local header and data for each add, keeps what the central
 * directory needs in written_, and finish writes that directory and the end record. offset_ counts
 * every byte passed to put, and headers rely on it for the offsets they record.
 */
#include "board/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace board {

namespace {

// Record signatures of the zip format: local file header, central directory header and end of
// central directory.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
// Fixed byte lengths of those three records, before their variable-length name, extra and comment
// fields.
constexpr std::size_t kLocalHeader = 30;
constexpr std::size_t kCentralHeader = 46;
constexpr std::size_t kEndRecord = 22;
// The largest comment the end record's 16-bit length field allows.
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Host system number held in the high byte of the "made by" field.
constexpr std::uint16_t kUnixHost = 3;

// All multi-byte zip fields are little-endian.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Writes only the low 16 bits of v.
void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A range of the archive that lies wholly inside it.
bool within(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    // Checks offset against size first so that size - offset never wraps; offset 10, count 5, size
    // 12 gives 5 <= 2, false.
    return offset <= size && count <= size - offset;
}

} // namespace

const char* zipErrorName(ZipError error) {
    switch (error) {
    case ZipError::None: return "none";
    case ZipError::NotZip: return "not a zip";
    case ZipError::Truncated: return "truncated";
    case ZipError::Corrupt: return "corrupt";
    case ZipError::Unsupported: return "unsupported";
    case ZipError::SizeMismatch: return "size mismatch";
    case ZipError::Checksum: return "checksum";
    case ZipError::TooLarge: return "too large";
    case ZipError::WriteFailed: return "write failed";
    }
    return "unknown";
}

// When reading the directory fails, the entries are cleared, so a reader lists either every entry
// or none.
ZipReader::ZipReader(ZipReadAt readAt, std::uint64_t size) : readAt_(std::move(readAt)), size_(size) {
    error_ = readDirectory();
    if (error_ != ZipError::None) entries_.clear();
}

// Each failure returns at once; the constructor then drops any entries pushed before it.
ZipError ZipReader::readDirectory() {
    // A file shorter than one end record cannot hold one.
    if (size_ < kEndRecord) return ZipError::NotZip;
    // The end record is in the last 22 bytes plus at most a 64 KB comment; the last one found is taken.
    const std::uint64_t tailSize = std::min<std::uint64_t>(size_, kEndRecord + kMaxComment);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (!readAt_(size_ - tailSize, tail.data(), tail.size())) return ZipError::Truncated;
    // Starts one past the last place a record can begin, so the loop first tests tail.size() - 22
    // and then moves backwards.
    std::size_t at = tail.size() - kEndRecord + 1;
    const unsigned char* end = nullptr;
    while (at-- > 0) {
        // A match also needs its comment length to reach exactly to the end of the file: in a
        // 100-byte tail, a 10-byte comment means a record at 68.
        if (le32(&tail[at]) == kEndSignature && at + kEndRecord + le16(&tail[at + 20]) == tail.size()) {
            end = &tail[at];
            break;
        }
    }
    if (!end) return ZipError::NotZip;
    const std::uint16_t disk = le16(end + 4), directoryDisk = le16(end + 6);
    const std::uint16_t onDisk = le16(end + 8), count = le16(end + 10);
    const std::uint32_t directorySize = le32(end + 12), directoryOffset = le32(end + 16);
    // These all-ones values mark ZIP64 fields, which this reader does not follow.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) return ZipError::Unsupported;
    if (disk != 0 || directoryDisk != 0 || onDisk != count) return ZipError::Unsupported;
    // Absolute offset of the end record, past which the directory may not reach.
    const std::uint64_t endOffset = size_ - tailSize + (static_cast<std::uint64_t>(end - tail.data()));
    if (!within(directoryOffset, directorySize, endOffset)) return ZipError::Truncated;
    // A zero-size directory is allowed and reads nothing; count must then be 0, or the first
    // header check fails.
    std::vector<unsigned char> directory(directorySize);
    if (directorySize > 0 && !readAt_(directoryOffset, directory.data(), directory.size())) return ZipError::Truncated;

    std::size_t pos = 0;
    for (unsigned i = 0; i < count; ++i) {
        // pos never passes directory.size(), so this subtraction does not wrap.
        if (directory.size() - pos < kCentralHeader) return ZipError::Truncated;
        const unsigned char* h = &directory[pos];
        if (le32(h) != kCentralSignature) return ZipError::Corrupt;
        const std::uint16_t madeBy = le16(h + 4), flags = le16(h + 8), method = le16(h + 10);
        const std::uint32_t crc = le32(h + 16), compressed = le32(h + 20), size = le32(h + 24);
        const std::uint16_t nameLength = le16(h + 28), extraLength = le16(h + 30), commentLength = le16(h + 32);
        const std::uint16_t entryDisk = le16(h + 34);
        const std::uint32_t external = le32(h + 38), localOffset = le32(h + 42);
        // Computed in size_t from 16-bit lengths, so it cannot overflow.
        const std::size_t recordLength = kCentralHeader + nameLength + extraLength + commentLength;
        if (directory.size() - pos < recordLength) return ZipError::Truncated;
        if (compressed == 0xFFFFFFFF || size == 0xFFFFFFFF || localOffset == 0xFFFFFFFF || entryDisk != 0)
            return ZipError::Unsupported;
        if (flags & kFlagEncrypted) return ZipError::Unsupported;
        if (method != kStored && method != kDeflated) return ZipError::Unsupported;
        // Stored data is copied as it is, so both sizes must agree.
        if (method == kStored && compressed != size) return ZipError::Corrupt;

        ZipEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeader), nameLength);
        entry.utf8 = (flags & kFlagUtf8) != 0;
        entry.method = method;
        entry.crc = crc;
        entry.compressedSize = compressed;
        entry.size = size;
        const std::uint32_t unixMode = external >> 16;
        // The Unix file type bits sit in the high half of the external attributes; 0120000 under
        // the 0170000 mask is a symbolic link.
        entry.symlink = (madeBy >> 8) == kUnixHost && (unixMode & 0170000) == 0120000;
        // 0x10 is the DOS directory attribute; a trailing slash on the name also marks a
        // directory.
        entry.directory = (!entry.name.empty() && entry.name.back() == '/') || (external & 0x10) != 0;

        // The local header must be there, agree on the name, and its data must end before the directory.
        std::array<unsigned char, kLocalHeader> local{};
        // The local header has to lie before the central directory.
        if (!within(localOffset, kLocalHeader, directoryOffset)) return ZipError::Truncated;
        if (!readAt_(localOffset, local.data(), local.size())) return ZipError::Truncated;
        if (le32(local.data()) != kLocalSignature) return ZipError::Corrupt;
        if (le16(local.data() + 8) != method || le16(local.data() + 26) != nameLength) return ZipError::Corrupt;
        if ((le16(local.data() + 6) & kFlagEncrypted) != 0) return ZipError::Unsupported;
        // Uses the local header's own extra length at offset 28, which may differ from the central
        // one.
        entry.dataOffset = static_cast<std::uint64_t>(localOffset) + kLocalHeader + nameLength + le16(local.data() + 28);
        // The entry's data has to end before the directory starts too.
        if (!within(entry.dataOffset, entry.compressedSize, directoryOffset)) return ZipError::Truncated;
        std::string localName(nameLength, '\0');
        if (nameLength > 0 && !readAt_(localOffset + kLocalHeader, localName.data(), nameLength))
            return ZipError::Truncated;
        // A name that differs between the two headers makes the whole archive corrupt.
        if (localName != entry.name) return ZipError::Corrupt;

        entries_.push_back(std::move(entry));
        pos += recordLength;
    }
    return ZipError::None;
}

ZipError ZipReader::extract(const ZipEntry& entry, const ZipSink& sink, std::uint64_t limit) const {
    // The declared size is checked against the limit up front, and take holds the data to that
    // same size.
    if (entry.size > limit) return ZipError::TooLarge;
    if (!within(entry.dataOffset, entry.compressedSize, size_)) return ZipError::Truncated;
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<unsigned char> in(kChunk), out(kChunk);
    std::uint64_t readSoFar = 0, produced = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    // Every output chunk goes through take, which counts the bytes, extends the CRC and passes
    // them to the sink.
    auto take = [&](const unsigned char* data, std::size_t count) -> ZipError {
        // Never more than the entry declares: a bomb stops at its declared size.
        if (count > entry.size - produced) return ZipError::SizeMismatch;
        produced += count;
        crc = crc32(crc, data, static_cast<uInt>(count));
        return sink(data, count) ? ZipError::None : ZipError::WriteFailed;
    };

    if (entry.method == kStored) {
        while (readSoFar < entry.compressedSize) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.compressedSize - readSoFar));
            if (!readAt_(entry.dataOffset + readSoFar, in.data(), n)) return ZipError::Truncated;
            readSoFar += n;
            if (const ZipError e = take(in.data(), n); e != ZipError::None) return e;
        }
    } else {
        z_stream z{};
        // Negative window bits select raw deflate, with no zlib header or trailer, as zip stores
        // it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return ZipError::Corrupt;
        // Calls inflateEnd on every return path after a successful init.
        struct End {
            z_stream& z;
            ~End() { inflateEnd(&z); }
        } end{z};
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (z.avail_in == 0) {
                // Input is used up while inflate still expects more.
                if (readSoFar == entry.compressedSize) return ZipError::Corrupt; // the stream ends too soon
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.compressedSize - readSoFar));
                if (!readAt_(entry.dataOffset + readSoFar, in.data(), n)) return ZipError::Truncated;
                readSoFar += n;
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) return ZipError::Corrupt;
            const std::size_t n = out.size() - z.avail_out;
            if (n > 0)
                if (const ZipError e = take(out.data(), n); e != ZipError::None) return e;
            // Input is left, no output was produced and the stream has not ended, so the data is
            // judged corrupt rather than looped on.
            if (status == Z_OK && n == 0 && z.avail_in != 0) return ZipError::Corrupt; // no progress
        }
    }
    // A stored entry always reaches its size here, since compressed equals size; a deflated one
    // may end short.
    if (produced != entry.size) return ZipError::SizeMismatch;
    if (static_cast<std::uint32_t>(crc) != entry.crc) return ZipError::Checksum;
    return ZipError::None;
}

// The first sink failure sticks: every later put returns false and nothing more reaches the sink.
bool ZipWriter::put(const void* data, std::size_t count) {
    if (failed_) return false;
    if (count > 0 && !sink_(data, count)) failed_ = true;
    offset_ += count;
    return !failed_;
}

ZipError ZipWriter::add(std::string_view utf8Name, const std::vector<unsigned char>& content) {
    if (failed_) return ZipError::WriteFailed;
    // These bounds keep the name length and both sizes within their 16- and 32-bit header fields.
    if (utf8Name.size() > 0xFFFF || content.size() >= 0xFFFFFFFFull) return ZipError::TooLarge;
    // The CRC covers the uncompressed content, as the reader's extract checks it.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), content.data(), static_cast<uInt>(content.size()));

    // compressBound plus slack lets a single Z_FINISH call complete the stream.
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(content.size())) + 64);
    z_stream z{};
    std::uint16_t method = kStored;
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
        z.next_in = const_cast<unsigned char*>(content.data());
        z.avail_in = static_cast<uInt>(content.size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        const int status = deflate(&z, Z_FINISH);
        // Deflate is kept only when it finished, came out smaller, and the content is at most
        // kMaxZipRatio times the packed size; otherwise the entry is stored.
        if (status == Z_STREAM_END && z.total_out < content.size() && content.size() <= z.total_out * kMaxZipRatio) {
            method = kDeflated;
            packed.resize(z.total_out);
        }
        deflateEnd(&z);
    }
    const std::vector<unsigned char>& data = method == kDeflated ? packed : content;
    // Rejects an entry whose end would not fit a 32-bit offset, since the next header records
    // offset_.
    if (offset_ + kLocalHeader + utf8Name.size() + data.size() >= 0xFFFFFFFFull) return ZipError::TooLarge;

    // Keeps what the central directory repeats, with the local header's offset taken before it is
    // written.
    Written w{std::string(utf8Name), method, static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(data.size()),
              static_cast<std::uint32_t>(content.size()), static_cast<std::uint32_t>(offset_)};
    std::vector<unsigned char> header;
    put32(header, kLocalSignature);
    put16(header, 20);        // version needed: 2.0
    put16(header, kFlagUtf8); // names in UTF-8
    put16(header, method);
    put16(header, 0);         // time
    put16(header, 0x21);      // date: 1980-01-01
    put32(header, w.crc);
    put32(header, w.compressedSize);
    put32(header, w.size);
    put16(header, static_cast<std::uint32_t>(utf8Name.size()));
    // No extra field, so the data follows the name directly.
    put16(header, 0);
    if (!put(header.data(), header.size()) || !put(utf8Name.data(), utf8Name.size()) || !put(data.data(), data.size()))
        return ZipError::WriteFailed;
    written_.push_back(std::move(w));
    return ZipError::None;
}

// Must be called once, after every add; it writes the central directory and the end record.
ZipError ZipWriter::finish() {
    if (failed_) return ZipError::WriteFailed;
    // The entry count must fit the end record's 16-bit fields without taking the ZIP64 marker
    // value.
    if (written_.size() >= 0xFFFF) return ZipError::TooLarge;
    const std::uint64_t directoryOffset = offset_;
    for (const Written& w : written_) {
        std::vector<unsigned char> h;
        put32(h, kCentralSignature);
        put16(h, 20);        // made by: DOS attributes, 2.0
        put16(h, 20);
        put16(h, kFlagUtf8);
        put16(h, w.method);
        put16(h, 0);
        put16(h, 0x21);
        put32(h, w.crc);
        put32(h, w.compressedSize);
        put32(h, w.size);
        put16(h, static_cast<std::uint32_t>(w.name.size()));
        put16(h, 0); // extra
        put16(h, 0); // comment
        put16(h, 0); // disk
        put16(h, 0); // internal attributes
        put32(h, 0x20); // external: an archive file
        put32(h, w.offset);
        if (!put(h.data(), h.size()) || !put(w.name.data(), w.name.size())) return ZipError::WriteFailed;
    }
    // The directory's offset and size must fit the end record's 32-bit fields.
    if (offset_ >= 0xFFFFFFFFull) return ZipError::TooLarge;
    std::vector<unsigned char> e;
    put32(e, kEndSignature);
    // Disk numbers are 0: a single-disk archive, which is the only kind the reader accepts.
    put16(e, 0);
    put16(e, 0);
    put16(e, static_cast<std::uint32_t>(written_.size()));
    put16(e, static_cast<std::uint32_t>(written_.size()));
    // Directory size is everything written since the directory began.
    put32(e, static_cast<std::uint32_t>(offset_ - directoryOffset));
    put32(e, static_cast<std::uint32_t>(directoryOffset));
    // No comment, so the end record is the archive's last 22 bytes.
    put16(e, 0);
    return put(e.data(), e.size()) ? ZipError::None : ZipError::WriteFailed;
}

} // namespace board
