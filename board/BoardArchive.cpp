/*
 * Exports the custom board's buttons to a zip archive holding each bound sound file plus a
 * tab-separated manifest, and imports such archives back. exportBoard gives each distinct file a
 * unique, Windows-usable entry name, writes the files and then the manifest through ZipWriter into
 * a ".part" file, and renames that over the target. inspectArchive and unpackArchive both run
 * check first: it vets every entry's name, case-folded uniqueness, compression ratio and total
 * size, then parses the manifest and matches each named file to an entry. unpackArchive then
 * extracts into a temporary folder under customRoot and renames it into place; assignButtons maps
 * the imported button numbers onto free slots.
 */
#include "board/BoardArchive.h"

#include "board/ZipArchive.h"
#include "settings/GbkCodec.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace board {

namespace fs = std::filesystem;

namespace {

constexpr char kHeader[] = "button\tname\tfile\thotkey\tloudness";

// Widens each byte to one UTF-16 unit, which is correct only for ASCII input.
std::u16string u(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }
std::u16string decimal16(std::uint64_t n) { return u(std::to_string(n)); }
std::u16string inQuotes(std::u16string_view name) { return u"“" + std::u16string(name) + u"”"; }

// Folds only A–Z. Every other character, accented Latin letters included, is returned unchanged.
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
// Used to catch names that differ only in ASCII case, which Windows treats as one file.
std::u16string foldedCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = asciiLower(c);
    return out;
}

// Tabs, line ends and backslashes in a field are written as \t, \n, \r and \\.
std::string escaped(std::u16string_view field) {
    // The field is turned into UTF-8 first and then escaped byte by byte. Multibyte UTF-8 bytes
    // are all at or above 0x80, so they never match the four escaped characters. For example,
    // a<TAB>b becomes a\tb.
    std::string out;
    for (char c : toUtf8(field)) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// The inverse of escaped. It returns nullopt for a backslash at the very end or for any escape
// other than \t, \n, \r and \\, such as \x.
std::optional<std::string> unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) return std::nullopt;
        switch (field[i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// Always returns at least one part. Empty text gives one empty part, "a,,b" split on ',' gives
// "a", "" and "b", and a trailing separator gives a trailing empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + 1;
    }
}

// An entry's name as text: UTF-8 when flagged or well-formed, else the GBK of a Chinese Windows' zip tools.
std::u16string entryName(const ZipEntry& entry) {
    // Any name that decodes as well-formed UTF-8 is taken as UTF-8; only the others are decoded as
    // GBK.
    if (std::optional<std::u16string> name = fromUtf8(entry.name)) return *name;
    return settings::gbkDecode(entry.name);
}

// Compares only the part before the first dot, ASCII-folded and with trailing spaces trimmed. So
// "Con .txt" reduces to "con" and is reserved, "com1.log" is reserved, and "com10" is not, having
// five characters.
bool reservedDevice(std::u16string_view name) {
    const std::u16string base = foldedCase(name.substr(0, name.find(u'.')));
    // Trailing spaces before the dot do not make a device name any less a device name.
    const std::u16string trimmed = base.substr(0, base.find_last_not_of(u' ') + 1);
    for (const char16_t* device : {u"con", u"prn", u"aux", u"nul", u"conin$", u"conout$"})
        if (trimmed == device) return true;
    if (trimmed.size() == 4 && (trimmed.starts_with(u"com") || trimmed.starts_with(u"lpt")) &&
        ((trimmed[3] >= u'0' && trimmed[3] <= u'9') || trimmed[3] == u'¹' || trimmed[3] == u'²' || trimmed[3] == u'³'))
        return true;
    return false;
}

// Rejects control characters below 0x20, DEL, and the nine characters Windows does not allow in
// file names.
bool forbiddenCharacter(char16_t c) {
    return c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
           c == u'>' || c == u'|' || c == 0x7F;
}

// Opens the file in binary and records its size; if the size cannot be read, the stream is closed
// so callers see a failed `in`. The closure from readAt captures `this`, so the FileReader must
// outlive any ZipReader given that closure.
struct FileReader {
    std::ifstream in;
    std::uint64_t size = 0;
    explicit FileReader(const fs::path& path) : in(path, std::ios::binary) {
        std::error_code e;
        size = fs::file_size(path, e);
        if (e) in.close();
    }
    ZipReadAt readAt() {
        return [this](std::uint64_t offset, void* to, std::size_t count) {
            // Checks offset against size before subtracting, so `size - offset` cannot wrap. For
            // example, with size 100, offset 90 and count 20, 20 is more than 10 and the read is
            // refused.
            if (offset > size || count > size - offset) return false;
            // Clears the end-of-file and fail flags left by an earlier short read; otherwise the
            // seek and read would do nothing.
            in.clear();
            in.seekg(static_cast<std::streamoff>(offset));
            in.read(static_cast<char*>(to), static_cast<std::streamsize>(count));
            return static_cast<std::size_t>(in.gcount()) == count;
        };
    }
};

// Any ZipError not named here gets the generic damaged-archive message.
std::u16string zipProblem(ZipError error) {
    switch (error) {
    case ZipError::NotZip: return u"这个文件不是 zip 压缩包";
    case ZipError::Truncated: return u"压缩包不完整（文件被截断）";
    case ZipError::Unsupported: return u"压缩包使用了不支持的格式（加密、分卷、ZIP64 或其他压缩方法）";
    default: return u"压缩包已损坏";
    }
}

// The archive opened and every check that needs no unpacking: the manifest and each entry.
struct Checked {
    // Left empty whenever `error` is set.
    std::vector<BoardButton> buttons;
    std::map<std::u16string, ZipEntry> entries; // of the files the manifest names
    // Empty on success. On failure it holds the first problem found, in Chinese, ready to show.
    std::u16string error;
};

// Stops at the first problem, in this order: the reader's own error, then each entry's type, name,
// duplicate, ratio and running total, then the manifest's presence, extraction and parse, then
// each manifest file's presence and type.
Checked check(const ZipReader& reader) {
    Checked c;
    if (reader.error() != ZipError::None) {
        c.error = zipProblem(reader.error());
        return c;
    }
    // These pointers refer into reader.entries(). They are copied out into c.entries, so the
    // result does not depend on the reader after it returns.
    std::map<std::u16string, const ZipEntry*> byName;
    std::set<std::u16string> folded;
    std::uint64_t total = 0;
    // Every entry is vetted, including ones the manifest never names; those are never extracted.
    for (const ZipEntry& entry : reader.entries()) {
        const std::u16string name = entryName(entry);
        if (entry.symlink) {
            c.error = u"压缩包中的" + inQuotes(name) + u"是符号链接，不能导入";
            return c;
        }
        if (entry.directory || !safeFileName(name)) {
            c.error = u"压缩包中的条目" + inQuotes(name) +
                      u"的名称不安全（含有文件夹、上级目录、绝对路径、盘符、冒号或设备名），不能导入";
            return c;
        }
        // Two names that Windows takes for one file would overwrite each other.
        if (!folded.insert(foldedCase(name)).second) {
            c.error = u"压缩包中的" + inQuotes(name) + u"出现了不止一次";
            return c;
        }
        // Entries of size 0 are skipped. Otherwise an entry is rejected when its declared size
        // exceeds kMaxZipRatio times its compressed size.
        if (entry.size > 0 && entry.size > entry.compressedSize * kMaxZipRatio) {
            c.error = u"压缩包中的" + inQuotes(name) + u"压缩比超过 " + decimal16(kMaxZipRatio) + u":1，可能是压缩炸弹，不能导入";
            return c;
        }
        // Sums declared sizes before anything is unpacked. The real output is bounded again during
        // extraction through the `left` budget in unpackArchive.
        total += entry.size;
        if (total > kMaxUnpackedBytes) {
            c.error = u"压缩包解压后超过 1 GB，不能导入";
            return c;
        }
        byName[name] = &entry;
    }
    // The lookup is exact, not case-folded, so an entry named in different case from kManifestName
    // is not found as the manifest.
    const auto manifest = byName.find(u(kManifestName));
    if (manifest == byName.end()) {
        c.error = u"压缩包中没有音效清单 board.tsv，不是导出的自定义音效";
        return c;
    }
    std::string text;
    // 1 << 20 (1 MiB) is passed as the cap; a TooLarge result is reported as an oversized manifest
    // rather than as a damaged archive.
    const ZipError e = reader.extract(
        *manifest->second,
        [&text](const void* data, std::size_t count) {
            text.append(static_cast<const char*>(data), count);
            return true;
        },
        1 << 20);
    if (e == ZipError::TooLarge) {
        c.error = u"音效清单 board.tsv 过大";
        return c;
    }
    if (e != ZipError::None) {
        c.error = u"音效清单 board.tsv 无法读出：" + zipProblem(e);
        return c;
    }
    // readManifest returns no buttons when it reports an error.
    ManifestRead read = readManifest(text);
    if (!read.error.empty()) {
        c.error = std::move(read.error);
        return c;
    }
    // Each manifest file must match an entry name exactly and have a playable extension.
    for (const BoardButton& button : read.buttons) {
        const auto found = byName.find(button.file);
        if (found == byName.end()) {
            c.error = u"音效清单中的文件" + inQuotes(button.file) + u"不在压缩包中";
            return c;
        }
        if (!playableByName(button.file)) {
            c.error = u"音效清单中的文件" + inQuotes(button.file) + u"不是 MP3、WAV 或 MIDI 文件";
            return c;
        }
        c.entries[button.file] = *found->second;
    }
    c.buttons = std::move(read.buttons);
    return c;
}

// Refuses files larger than kMaxUnpackedBytes, files whose size cannot be read, and short reads.
// An empty file gives an empty vector.
std::optional<std::vector<unsigned char>> readWhole(const fs::path& path) {
    std::error_code e;
    const std::uint64_t size = fs::file_size(path, e);
    if (e || size > kMaxUnpackedBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || static_cast<std::uint64_t>(in.gcount()) != size) return std::nullopt;
    return bytes;
}

// Gives an empty string when there is no error. Otherwise it gives the system message in
// full-width parentheses, or the numeric code when the message is not valid UTF-8.
std::u16string systemReason(const std::error_code& e) {
    return e ? u"（" + fromUtf8(e.message()).value_or(decimal16(static_cast<std::uint64_t>(e.value()))) + u"）" : u"";
}

// A name in `folder` that nothing has yet: `stem`, then "stem (2)", "stem (3)", … (extension kept).
fs::path unusedName(const fs::path& folder, const std::u16string& stem, const std::u16string& extension = {}) {
    std::error_code e;
    // Loops until a free name turns up. symlink_status is used so that even a dangling link counts
    // as taken.
    for (int n = 1;; ++n) {
        const std::u16string name = n == 1 ? stem + extension : stem + u" (" + decimal16(n) + u")" + extension;
        const fs::path candidate = folder / fs::path(name);
        if (!fs::exists(fs::symlink_status(candidate, e))) return candidate;
    }
}

} // namespace

// A strict decoder: any malformed, truncated, overlong, surrogate or out-of-range sequence gives
// nullopt. It is used both to test and to convert. For example, C3 A9 gives (0x03 << 6) | 0x29 =
// U+00E9.
std::optional<std::u16string> fromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        std::size_t length = 0;
        if (b < 0x80) {
            cp = b;
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F;
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            length = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            length = 4;
        } else {
            return std::nullopt;
        }
        // The sequence would run past the end of the text.
        if (text.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // Above U+FFFF a surrogate pair is written. For example, U+1F600 minus 0x10000 is 0xF600,
        // giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

// Never fails. A lone surrogate becomes U+FFFD, encoded as EF BF BD.
std::string toUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // A valid pair is combined into one code point. For example, D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Declared ahead so that readManifest can be defined before it.
ManifestRead readManifestRows(std::string_view text);

// Writes the header, then one CRLF-ended row per button: the number, then the four escaped fields.
// Escaping keeps tabs and line ends out of the fields, so readManifest splits each row back into
// exactly five.
std::string writeManifest(const std::vector<BoardButton>& buttons) {
    std::string text = std::string(kHeader) + "\r\n";
    for (const BoardButton& b : buttons)
        text += std::to_string(b.number) + "\t" + escaped(b.name) + "\t" + escaped(b.file) + "\t" + escaped(b.hotkey) +
                "\t" + escaped(b.loudness) + "\r\n";
    return text;
}

// Drops any buttons read before an error, so a caller gets either every row or none.
ManifestRead readManifest(std::string_view text) {
    ManifestRead r = readManifestRows(text);
    if (!r.error.empty()) r.buttons.clear();
    return r;
}

// The whole text is validated as UTF-8 up front. Fields are split only at ASCII bytes and
// unescaping adds only ASCII, which is why the later *fromUtf8 dereferences always hold a value.
ManifestRead readManifestRows(std::string_view text) {
    ManifestRead r;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!fromUtf8(text)) {
        r.error = u"音效清单 board.tsv 不是 UTF-8 文本";
        return r;
    }
    // Lines are split at LF, and a trailing CR is removed from each, so both LF and CRLF files are
    // accepted.
    std::vector<std::string_view> lines = split(text, '\n');
    for (std::string_view& line : lines)
        if (line.ends_with('\r')) line.remove_suffix(1);
    // The list cannot be empty here, because split always returns at least one part.
    if (lines.empty() || lines[0] != kHeader) {
        r.error = u"音效清单 board.tsv 的第一行不是 " + u(kHeader).substr(0, 6) + u"… 标题行";
        return r;
    }
    std::set<int> numbers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::u16string where = u"音效清单第 " + decimal16(i + 1) + u" 行";
        const std::vector<std::string_view> fields = split(lines[i], '\t');
        if (fields.size() != 5) {
            r.error = where + u"应有 5 栏，实有 " + decimal16(fields.size()) + u" 栏";
            return r;
        }
        // The number must be one to three ASCII digits and fall within 1..kCustomButtonCount.
        // "007" reads as 7, and the three-digit limit keeps stoi in range.
        const std::string_view digits = fields[0];
        int n = 0;
        const bool numeric = !digits.empty() && digits.size() <= 3 &&
                             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (numeric) n = std::stoi(std::string(digits));
        if (!numeric || n < 1 || n > kCustomButtonCount) {
            r.error = where + u"的按钮编号 " + *fromUtf8(digits) + u" 不在 1–30 之间";
            return r;
        }
        if (!numbers.insert(n).second) {
            r.error = u"音效清单中按钮 " + decimal16(static_cast<std::uint64_t>(n)) + u" 出现了不止一次";
            return r;
        }
        BoardButton b;
        b.number = n;
        // Fields 1 to 4 fill name, file, hotkey and loudness, in that order.
        std::u16string* targets[] = {&b.name, &b.file, &b.hotkey, &b.loudness};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::optional<std::string> field = unescaped(fields[k + 1]);
            if (!field) {
                r.error = where + u"含有无法识别的转义";
                return r;
            }
            *targets[k] = *fromUtf8(*field);
        }
        // Only the file is required; the name, hotkey and loudness may be empty.
        if (b.file.empty()) {
            r.error = where + u"没有文件名";
            return r;
        }
        r.buttons.push_back(std::move(b));
    }
    // A manifest with only the header, or only blank rows after it, is an error.
    if (r.buttons.empty()) r.error = u"音效清单中没有任何按钮";
    return r;
}

// Accepts a single path component of 1 to 200 UTF-16 units with no forbidden characters, no
// leading space, no trailing dot or space, and no device name. "a/b.mp3" and "nul.mp3" both fail.
bool safeFileName(std::u16string_view name) {
    if (name.empty() || name.size() > 200 || name == u"." || name == u"..") return false;
    if (std::any_of(name.begin(), name.end(), forbiddenCharacter)) return false;
    if (name.back() == u'.' || name.back() == u' ' || name.front() == u' ') return false;
    return !reservedDevice(name);
}

// Repairs rather than rejects. It keeps the first 100 units, replaces forbidden characters with
// '_', trims trailing dots and spaces and leading spaces, and prefixes empty or device names. For
// example, "a:b." becomes "a_b" and "con" becomes "导入_con".
std::u16string safeFolderName(std::u16string_view name) {
    std::u16string out(name.substr(0, 100));
    for (char16_t& c : out)
        if (forbiddenCharacter(c)) c = u'_';
    while (!out.empty() && (out.back() == u'.' || out.back() == u' ')) out.pop_back();
    while (!out.empty() && out.front() == u' ') out.erase(0, 1);
    if (out.empty() || reservedDevice(out)) out = u"导入_" + out;
    return out;
}

// Returns an empty string on success, otherwise a message to show.
std::u16string exportBoard(const std::vector<ExportButton>& buttons, const fs::path& zipPath) {
    if (buttons.empty()) return u"自定义音效页上没有绑定任何文件，没有可导出的内容";
    // Each file once, under its own name; a second file of the same name is renamed, not dropped.
    std::map<fs::path, std::u16string> entryOf;
    // Starts out holding the manifest's name, so no sound file can take that entry name.
    std::set<std::u16string> used{foldedCase(u(kManifestName))};
    std::vector<BoardButton> manifest;
    std::vector<std::pair<std::u16string, fs::path>> files;
    for (const ExportButton& b : buttons) {
        std::error_code e;
        // Keyed by the canonical path, so one file bound to several buttons is stored once. If
        // canonicalising fails, the path is used as given.
        fs::path key = fs::weakly_canonical(b.file, e);
        if (e) key = b.file;
        auto found = entryOf.find(key);
        if (found == entryOf.end()) {
            const std::u16string original = b.file.filename().u16string();
            const std::u16string stem = b.file.stem().u16string(), extension = b.file.extension().u16string();
            std::u16string name = safeFileName(original) ? original : safeFolderName(stem) + extension;
            // Clashes are checked case-folded. For example, C:\a\Clap.mp3 and D:\b\clap.mp3 become
            // "Clap.mp3" and "clap (2).mp3".
            for (int n = 2; used.count(foldedCase(name)); ++n) name = stem + u" (" + decimal16(n) + u")" + extension;
            used.insert(foldedCase(name));
            found = entryOf.emplace(key, name).first;
            files.emplace_back(name, b.file);
        }
        // One manifest row per button, naming the entry its file was stored under.
        manifest.push_back({b.number, b.name, found->second, b.hotkey, b.loudness});
    }

    // Written beside the target and moved over it at the end: a failed export leaves what was there.
    const fs::path temporary = zipPath.parent_path() / fs::path(zipPath.filename().u16string() + u".part");
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return u"无法写入" + inQuotes(zipPath.u16string()) + u"，请换一个文件夹";
    // The sink reports failure as soon as the stream fails, so ZipWriter sees disk errors.
    ZipWriter writer([&out](const void* data, std::size_t count) {
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
        return static_cast<bool>(out);
    });
    std::u16string error;
    // Sound files go in first-seen order, and the manifest is added last, just before finishing.
    for (const auto& [name, path] : files) {
        const std::optional<std::vector<unsigned char>> bytes = readWhole(path);
        if (!bytes) {
            error = u"无法读取文件" + inQuotes(path.u16string());
            break;
        }
        if (writer.add(toUtf8(name), *bytes) != ZipError::None) {
            error = u"写入" + inQuotes(zipPath.u16string()) + u"时出错（磁盘已满或文件过大）";
            break;
        }
    }
    if (error.empty()) {
        const std::string text = writeManifest(manifest);
        if (writer.add(kManifestName, std::vector<unsigned char>(text.begin(), text.end())) != ZipError::None ||
            writer.finish() != ZipError::None)
            error = u"写入" + inQuotes(zipPath.u16string()) + u"时出错（磁盘已满？）";
    }
    // Closing flushes the stream, so a failure that only shows up while flushing is still caught
    // below.
    out.close();
    if (error.empty() && out.fail()) error = u"写入" + inQuotes(zipPath.u16string()) + u"时出错（磁盘已满？）";
    std::error_code e;
    if (error.empty()) {
        fs::rename(temporary, zipPath, e);
        if (e) error = u"无法写入" + inQuotes(zipPath.u16string()) + systemReason(e);
    }
    // On any error the partial file is removed. The target is touched only by the rename.
    if (!error.empty()) fs::remove(temporary, e);
    return error;
}

// Runs only check: nothing is extracted and nothing is written to disk.
ArchiveLook inspectArchive(const fs::path& zipPath) {
    FileReader file(zipPath);
    if (!file.in) return {{}, u"无法打开" + inQuotes(zipPath.u16string())};
    const ZipReader reader(file.readAt(), file.size);
    Checked c = check(reader);
    return {std::move(c.buttons), std::move(c.error)};
}

Unpacked unpackArchive(const fs::path& zipPath, const fs::path& customRoot) {
    Unpacked result;
    FileReader file(zipPath);
    if (!file.in) {
        result.error = u"无法打开" + inQuotes(zipPath.u16string());
        return result;
    }
    const ZipReader reader(file.readAt(), file.size);
    Checked c = check(reader);
    if (!c.error.empty()) {
        result.error = std::move(c.error);
        return result;
    }

    std::error_code e;
    // The folders made here are removed again when the import fails; what was there before is left alone.
    std::vector<fs::path> made;
    // Collects every missing folder from customRoot upward, outermost first. For example, for
    // C:\p\custom with C:\p present, only C:\p\custom is collected. The walk stops at a root,
    // whose parent is itself.
    for (fs::path at = customRoot; !at.empty() && !fs::exists(at, e); at = at.parent_path()) {
        made.insert(made.begin(), at);
        if (at == at.parent_path()) break;
    }
    // Removes the temporary tree, then the made folders innermost first.
    auto undo = [&](const fs::path& temporary) {
        std::error_code ignored;
        if (!temporary.empty()) fs::remove_all(temporary, ignored);
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored); // only when empty
    };
    for (const fs::path& folder : made) {
        // create_directory returns false without an error when the folder already exists; only a
        // set error code counts as failure.
        if (!fs::create_directory(folder, e) && e) {
            undo({});
            result.error = u"无法在程序文件夹中建立" + inQuotes(customRoot.u16string()) + systemReason(e) +
                           u"，导入没有做任何改动。请把程序放到可以写入的文件夹后再导入。";
            return result;
        }
    }
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The stamp, taken modulo 1000000007, keeps the name short. unusedName still guarantees that
    // it is free.
    const fs::path temporary = unusedName(customRoot, u".导入中-" + decimal16(static_cast<std::uint64_t>(stamp) % 1000000007u));
    if (!fs::create_directory(temporary, e)) {
        undo({});
        result.error = u"无法在" + inQuotes(customRoot.u16string()) + u"中写入" + systemReason(e) +
                       u"，导入没有做任何改动。请把程序放到可以写入的文件夹后再导入。";
        return result;
    }

    // One byte budget shared by all entries and passed to each extraction. It shrinks by each
    // entry's declared size, so the combined output stays within kMaxUnpackedBytes.
    std::uint64_t left = kMaxUnpackedBytes;
    for (const auto& [name, entry] : c.entries) {
        const fs::path target = temporary / fs::path(name);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        // A file that cannot be opened counts as WriteFailed, without extracting anything.
        ZipError z = out ? reader.extract(entry, [&out](const void* data, std::size_t count) {
            out.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
            return static_cast<bool>(out);
        }, left) : ZipError::WriteFailed;
        out.close();
        if (z == ZipError::None && out.fail()) z = ZipError::WriteFailed;
        // Any failure removes everything written so far, then maps the error to its own message.
        if (z != ZipError::None) {
            undo(temporary);
            switch (z) {
            case ZipError::SizeMismatch:
                result.error = u"压缩包中的" + inQuotes(name) + u"解压后的大小与它声明的不符，压缩包已损坏或被篡改";
                break;
            case ZipError::Checksum: result.error = u"压缩包中的" + inQuotes(name) + u"校验和不符，压缩包已损坏"; break;
            case ZipError::TooLarge: result.error = u"压缩包解压后超过 1 GB，不能导入"; break;
            case ZipError::WriteFailed:
                result.error = u"无法写入" + inQuotes(target.u16string()) + u"（磁盘已满或没有写入权限），导入没有做任何改动";
                break;
            default: result.error = u"无法解压压缩包中的" + inQuotes(name) + u"：" + zipProblem(z); break;
            }
            return result;
        }
        left -= entry.size;
    }

    // Every file is in: the folder takes its name.
    const fs::path folder = unusedName(customRoot, safeFolderName(zipPath.stem().u16string()));
    // This rename is the single step that makes the import visible. Everything before it is undone
    // on failure.
    fs::rename(temporary, folder, e);
    if (e) {
        undo(temporary);
        result.error = u"无法建立文件夹" + inQuotes(folder.u16string()) + systemReason(e) + u"，导入没有做任何改动";
        return result;
    }
    result.folder = folder;
    result.buttons = std::move(c.buttons);
    // Each file becomes a full path under the new folder.
    for (BoardButton& b : result.buttons) b.file = (folder / fs::path(b.file)).u16string();
    return result;
}

// Returns one slot per button, with 0 meaning none. With `replace`, each button keeps its own
// number. Otherwise a button keeps its number if it is free, and the rest get the lowest free
// slots in turn. For example, with slots 1 and 2 bound, buttons numbered 2 and 5 get 3 and 5.
std::vector<int> assignButtons(const std::vector<BoardButton>& buttons, bool replace, const BoundSlots& bound) {
    std::vector<int> slots(buttons.size(), 0);
    if (replace) {
        for (std::size_t i = 0; i < buttons.size(); ++i) slots[i] = buttons[i].number;
        return slots;
    }
    // BoundSlots is indexed by button number directly, so index 0 is never used.
    BoundSlots taken = bound;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int n = buttons[i].number;
        if (n >= 1 && n <= kCustomButtonCount && !taken[static_cast<std::size_t>(n)]) {
            slots[i] = n;
            taken[static_cast<std::size_t>(n)] = true;
        }
    }
    // `next` only moves forward, since a slot once taken is never freed. Buttons left over when
    // every slot is taken stay at 0.
    int next = 1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (slots[i] != 0) continue;
        while (next <= kCustomButtonCount && taken[static_cast<std::size_t>(next)]) ++next;
        if (next > kCustomButtonCount) break;
        slots[i] = next;
        taken[static_cast<std::size_t>(next)] = true;
    }
    return slots;
}

} // namespace board
