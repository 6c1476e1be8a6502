/*
 * Holds a settings file as UTF-16 text decoded from GBK, from UTF-8 with a BOM or from UTF-16LE
 * with a BOM, and answers profile reads and line-level edits on it. parse picks the encoding from
 * the leading bytes, and serialize writes that same encoding back. Every IniText query goes
 * through locate, which walks the text with lineAt and parseLine and records the matched key's
 * line and where a new key would go; set and remove splice only that range of text_. IniIndex
 * parses the same text once into spans in a hash table, and both classes finish reads through
 * profileRead so that their answers agree.
 */
#include "settings/IniText.h"

#include <climits>

#include "settings/GbkCodec.h"

namespace settings {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::u16string_view kLineBreak = u"\r\n";

// Tab (0x09) through CR (0x0D), space and 0x1A. CR and LF themselves count, so scanners that must
// stop at a line end test isLineBreak before this; the ideographic space and other control
// characters do not count.
bool isProfileSpace(char16_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A;
}
bool isLineBreak(char16_t c) {
    return c == '\r' || c == '\n';
}

std::u16string_view trimLeft(std::u16string_view s) {
    while (!s.empty() && isProfileSpace(s.front()))
        s.remove_prefix(1);
    return s;
}
std::u16string_view trim(std::u16string_view s) {
    s = trimLeft(s);
    while (!s.empty() && isProfileSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only A to Z; fullwidth and Greek letters compare exactly as they are.
char16_t asciiLower(char16_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + ('a' - 'A')) : c;
}

// Compares unit by unit after trimming both sides: a stored "Volume " matches a wanted "VOLUME",
// and names whose lengths differ after trimming fail at once.
bool namesMatch(std::u16string_view stored, std::u16string_view wanted) {
    stored = trim(stored);
    wanted = trim(wanted);
    if (stored.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (asciiLower(stored[i]) != asciiLower(wanted[i])) return false;
    }
    return true;
}

// Removes one pair only when there are at least two units and the first and last are the same
// quote: "v v" with its quotes gives v v, a lone quote stays, and an opening double quote with a
// closing single quote stays.
std::u16string_view stripQuotes(std::u16string_view s) {
    if (s.size() > 1 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// UTF-8 for files with a BOM; undecodable bytes use the codec's escape.
std::u16string utf8Decode(std::string_view bytes) {
    std::u16string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        // Continuation bytes, C0, C1 and F5 to FF get length 0 and are invalid as lead bytes; C0
        // and C1 could only begin overlong two-byte forms.
        int length = b0 < 0x80                  ? 1
                     : b0 >= 0xC2 && b0 <= 0xDF ? 2
                     : b0 >= 0xE0 && b0 <= 0xEF ? 3
                     : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                : 0;
        // Keeps the payload bits of the lead byte: 5, 4 or 3 bits for the 2-, 3- and 4-byte forms.
        char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        // A sequence cut off by the end of the input is invalid.
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            valid = (b & 0xC0) == 0x80;
            cp = cp << 6 | (b & 0x3F);
        }
        // Rejects overlong three- and four-byte forms: E0 80 80 would give 0, which is below the
        // 0x800 minimum.
        const char32_t minimum = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        // An invalid sequence consumes only its lead byte, stored as kByteEscapeBase plus the
        // byte, and decoding restarts at the next byte, so valid text after a stray byte is still
        // read.
        if (!valid) {
            text.push_back(b0 < 0x80 ? b0 : static_cast<char16_t>(kByteEscapeBase + b0));
            ++i;
            continue;
        }
        // Above 0xFFFF the code point becomes a surrogate pair: 0x1F600 gives 0xD83D, then 0xDE00.
        if (cp >= 0x10000) {
            text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return text;
}

// Reverses utf8Decode: escaped units go back to their raw byte (cp minus kByteEscapeBase), so
// damaged input bytes come through a read and rewrite unchanged.
std::string utf8Encode(std::u16string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (isByteEscape(cp)) {
            bytes.push_back(static_cast<char>(cp - kByteEscapeBase));
            continue;
        }
        // A high surrogate followed by a low one is recombined: 0xD83D then 0xDE00 gives 0x1F600,
        // and ++i skips the second unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // An unpaired surrogate has no UTF-8 form and is written as '?'.
            cp = '?';
        }
        // Standard 1- to 4-byte forms; 0x20AC, for example, takes the three-byte branch as E2 82
        // AC.
        if (cp < 0x80) {
            bytes.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | cp >> 6));
            bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | cp >> 12));
            bytes.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | cp >> 18));
            bytes.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return bytes;
}

} // namespace

// A line of the text and what it says. Not in the unnamed namespace: IniText::Match, a member of a class the
// header declares, holds them.
namespace iniLines {

// Offsets into the text: [begin, end) is the content and [end, next) the line break of 0 to 2
// units; end == next means the last line had no line break.
struct Line {
    std::size_t begin; // first unit of the line
    std::size_t end;   // end of its content, before the line break
    std::size_t next;  // start of the next line
};

enum class LineKind { Blank, Section, Key };

// name and value view the text passed to parseLine, so they are valid only while that text is
// unchanged; value is nullopt for headers, blank lines and bare names.
struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::u16string_view name;
    std::optional<std::u16string_view> value;
};

} // namespace iniLines

using iniLines::Line;
using iniLines::LineKind;
using iniLines::ParsedLine;

namespace {

// CRLF counts as one break of two units and a lone CR or LF as one, so LF followed by CR is two
// line ends with an empty line between them.
Line lineAt(std::u16string_view text, std::size_t begin) {
    std::size_t end = begin;
    while (end < text.size() && !isLineBreak(text[end]))
        ++end;
    std::size_t next = end;
    if (next < text.size())
        next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
    return {begin, end, next};
}

// Trims the whole line first, so the value's trailing whitespace is already gone and only its
// front needs trimLeft. A leading '[' makes a header only if a ']' follows; the name is the
// trimmed text up to the last ']', so "[a]junk" names a and "[b" falls through as a key. The first
// '=' splits name from value, so "k=a=b" has the value "a=b".
ParsedLine parseLine(std::u16string_view content) {
    content = trim(content);
    if (content.empty()) return {};
    if (content.front() == '[') {
        const std::size_t close = content.rfind(u']');
        if (close != std::u16string_view::npos && close > 0)
            return {LineKind::Section, trim(content.substr(1, close - 1)), std::nullopt};
    }
    const std::size_t equals = content.find(u'=');
    if (equals == std::u16string_view::npos) return {LineKind::Key, content, std::nullopt};
    return {LineKind::Key, trim(content.substr(0, equals)), trimLeft(content.substr(equals + 1))};
}

} // namespace

// The result of one locate pass. lastLine is the header or the latest non-blank key line of the
// matched section, so a new key lands after it and before any blank lines that follow; key holds
// views into text_.
struct IniText::Match {
    bool sectionFound = false;
    bool hasLastLine = false; // the section has a line after which a new key goes
    Line lastLine{};
    bool keyFound = false;
    Line keyLine{};
    ParsedLine key;
};

// UTF-16LE bytes are paired low byte first; an odd trailing byte cannot form a unit and is kept in
// oddByte_ for serialize to append. Without a BOM the whole input goes to gbkDecode.
IniText IniText::parse(std::string_view fileBytes) {
    IniText ini;
    if (fileBytes.starts_with(kUtf8Bom)) {
        ini.encoding_ = IniEncoding::Utf8Bom;
        ini.text_ = utf8Decode(fileBytes.substr(kUtf8Bom.size()));
    } else if (fileBytes.starts_with(kUtf16LeBom)) {
        ini.encoding_ = IniEncoding::Utf16LeBom;
        const std::string_view body = fileBytes.substr(kUtf16LeBom.size());
        for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
            ini.text_.push_back(static_cast<char16_t>(static_cast<unsigned char>(body[i]) |
                                                      static_cast<unsigned char>(body[i + 1]) << 8));
        }
        if (body.size() % 2 != 0) ini.oddByte_ = body.substr(body.size() - 1);
    } else {
        ini.text_ = gbkDecode(fileBytes);
    }
    return ini;
}

// Writes back in the encoding that parse found, BOM included, so a file keeps its form across
// edits.
std::string IniText::serialize() const {
    switch (encoding_) {
    case IniEncoding::Utf8Bom:
        return std::string(kUtf8Bom) + utf8Encode(text_);
    case IniEncoding::Utf16LeBom: {
        std::string bytes(kUtf16LeBom);
        for (const char16_t unit : text_) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes + oddByte_;
    }
    case IniEncoding::Gbk:
        break;
    }
    return gbkEncode(text_);
}

// Scans from the top. A section that is empty after trimming means the keys before any header, so
// the scan starts inside it. Once inside, the next header ends the search, so a later header of
// the same name is never entered; the first key whose name matches ends it too.
IniText::Match IniText::locate(std::u16string_view section, std::u16string_view key) const {
    Match match;
    // Keys before the first section header belong to the unnamed section.
    bool inSection = trim(section).empty();
    match.sectionFound = inSection;
    for (std::size_t pos = 0; pos < text_.size();) {
        const Line line = lineAt(text_, pos);
        pos = line.next;
        const ParsedLine parsed =
            parseLine(std::u16string_view(text_).substr(line.begin, line.end - line.begin));
        // Blank lines do not move lastLine, so a key added later goes above trailing blank lines.
        if (parsed.kind == LineKind::Blank) continue;
        if (parsed.kind == LineKind::Section) {
            if (inSection) break; // only the first matching section counts
            if (namesMatch(parsed.name, section)) {
                inSection = true;
                match.sectionFound = true;
                match.hasLastLine = true;
                match.lastLine = line;
            }
            continue;
        }
        if (!inSection) continue;
        match.hasLastLine = true;
        match.lastLine = line;
        if (namesMatch(parsed.name, key)) {
            match.keyFound = true;
            match.keyLine = line;
            match.key = parsed;
            break;
        }
    }
    return match;
}

// Returns nullopt both when the key is missing and when its line has no '=', as with a bare "foo".
std::optional<std::u16string> IniText::find(std::u16string_view section, std::u16string_view key) const {
    const Match match = locate(section, key);
    if (!match.keyFound || !match.key.value) return std::nullopt;
    return std::u16string(*match.key.value);
}

namespace {

// What GetPrivateProfileString hands back for a stored value or, without one, the default.
std::u16string profileRead(const std::optional<std::u16string>& stored, std::u16string_view def) {
    std::u16string_view result;
    if (stored) {
        result = stripQuotes(*stored);
    } else {
        // Only spaces are trimmed from the end of a default, not tabs or the front: "  d d  "
        // gives "  d d", and "d" followed by a tab stays as it is.
        while (!def.empty() && def.back() == ' ')
            def.remove_suffix(1);
        result = stripQuotes(def);
    }
    // The system hands the value over as a C string in a fixed buffer.
    result = result.substr(0, result.find(u'\0'));
    // The cap is kReadBufferBytes - 1 GBK bytes, which leaves the last byte of the buffer for the
    // C string's NUL.
    return std::u16string(gbkPrefixWithin(result, kReadBufferBytes - 1));
}

// The key under which IniIndex stores a section: trimmed and ASCII-lowered, so a header "[ Music
// ]" and a query "MUSIC" meet at "music".
std::u16string foldedName(std::u16string_view name) {
    name = trim(name);
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = asciiLower(c);
    return folded;
}

} // namespace

// Takes the same path as IniIndex::read, so both return identical strings.
std::u16string IniText::read(std::u16string_view section, std::u16string_view key,
                             std::u16string_view def) const {
    return profileRead(find(section, key), def);
}

// " v" followed by CRLF and "y=1" gives "v"; the rest would otherwise become a line of its own and
// read as another key.
std::u16string_view IniText::storedForm(std::u16string_view value) {
    value = trimLeft(value);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (isLineBreak(value[i])) return value.substr(0, i);
    }
    return value;
}

// Only leading whitespace is removed from section and key; locate trims both sides when comparing,
// and trailing spaces are written as given, so "  k  " becomes the line "k  =v".
bool IniText::set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    value = storedForm(value);
    section = trimLeft(section);
    key = trimLeft(key);
    const Match match = locate(section, key);
    if (match.keyFound) {
        // parseLine trimmed the stored value, so "k = 1  " equals "1" and the line keeps its
        // spacing, while a quoted "1" differs and is rewritten.
        if (match.key.value && *match.key.value == value) return false;
        // Built before replace because match.key.name views text_, which replace changes. Keeps
        // the file's spelling of the name and drops the old spacing.
        std::u16string line(match.key.name);
        line += u'=';
        line += value;
        text_.replace(match.keyLine.begin, match.keyLine.end - match.keyLine.begin, line);
        return true;
    }
    std::u16string entry(key);
    entry += u'=';
    entry += value;
    entry += kLineBreak;
    if (match.sectionFound) {
        // at is 0 only for the unnamed section when no key comes before the first header, which
        // puts the key at the very top.
        std::size_t at = match.hasLastLine ? match.lastLine.next : 0;
        // A last line with no line break (end == next) gets one first, so a file ending in "k=1"
        // becomes "k=1", CRLF, "j=2", CRLF.
        if (match.hasLastLine && match.lastLine.next == match.lastLine.end) entry.insert(0, kLineBreak);
        text_.insert(at, entry);
        return true;
    }
    // A missing section is appended at the end after an unterminated last line is closed; no blank
    // line goes before the header.
    if (!text_.empty() && !isLineBreak(text_.back())) text_ += kLineBreak;
    text_ += u'[';
    text_ += section;
    text_ += u']';
    text_ += kLineBreak;
    text_ += entry;
    return true;
}

// Erases through next, taking the line break with it, so no empty line is left behind; the header
// stays even when its last key goes.
bool IniText::remove(std::u16string_view section, std::u16string_view key) {
    const Match match = locate(section, key);
    if (!match.keyFound) return false;
    text_.erase(match.keyLine.begin, match.keyLine.next - match.keyLine.begin);
    return true;
}

namespace {

// Comment lines are keys too, but only looked up by name when someone asks for
// a name that starts with ';'; they stay out of the hash table.
bool isComment(std::u16string_view trimmedName) {
    return !trimmedName.empty() && trimmedName.front() == ';';
}

// FNV-1a over the name as namesMatch compares it.
std::uint32_t foldedHash(std::u16string_view name) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char16_t c : trim(name))
        h = (h ^ asciiLower(c)) * 0x100000001B3ull;
    // Folds the 64-bit state into 32 bits by XORing its two halves.
    return static_cast<std::uint32_t>(h ^ h >> 32);
}

} // namespace

// Builds the index in one pass over the text. Each key line of a first-seen section becomes an
// Entry of spans, and the entries that are not comments are then placed in slots_ by linear
// probing.
IniIndex::IniIndex(const IniText& ini) : ini_(ini) {
    const std::u16string_view text = ini.text();
    const auto spanOf = [&text](std::u16string_view part) {
        return Span{static_cast<std::uint32_t>(part.data() - text.data()),
                    static_cast<std::uint32_t>(part.size())};
    };
    // Keys before the first header belong to the unnamed section, number 0; a
    // header whose name is empty never reopens it, as with IniText::locate.
    sections_.emplace(u"", 0);
    sectionNames_.push_back({});
    // nullopt while inside a repeated section, whose keys are skipped, matching locate, which
    // never enters such a section.
    std::optional<std::uint32_t> current = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // The common line, a key, is parsed here in one pass (files padded with
        // comment lines run to megabytes); headers take the general road. Both
        // follow parseLine.
        std::size_t i = pos;
        // Skips leading spaces without crossing a line end, to see whether the line starts with
        // '['.
        while (i < text.size() && !isLineBreak(text[i]) && isProfileSpace(text[i]))
            ++i;
        if (i < text.size() && text[i] == '[') {
            const Line line = lineAt(text, pos);
            pos = line.next;
            const ParsedLine parsed = parseLine(text.substr(line.begin, line.end - line.begin));
            if (parsed.kind == LineKind::Section) {
                // Only the first section of a name counts.
                const auto [it, inserted] =
                    sections_.emplace(foldedName(parsed.name), static_cast<std::uint32_t>(sections_.size()));
                current = inserted ? std::optional<std::uint32_t>(it->second) : std::nullopt;
                // sectionNames_ grows only on insert, so its index equals the section number.
                if (inserted) sectionNames_.push_back(spanOf(parsed.name));
            } else if (current) {
                // An unclosed '[' line is a key; it cannot start with ';', so comment stays false.
                Entry entry{*current, foldedHash(parsed.name),  spanOf(parsed.name),
                            {},       parsed.value.has_value(), false};
                if (parsed.value) entry.value = spanOf(*parsed.value);
                keys_.push_back(entry);
            }
            continue;
        }
        const std::size_t nameBegin = i;
        while (i < text.size() && !isLineBreak(text[i]) && text[i] != '=')
            ++i;
        std::size_t nameEnd = i;
        while (nameEnd > nameBegin && isProfileSpace(text[nameEnd - 1]))
            --nameEnd;
        // Mirrors parseLine: the first '=' splits the line, the name was left-trimmed above and is
        // right-trimmed here, and the value is trimmed on both sides.
        const bool hasValue = i < text.size() && text[i] == '=';
        std::size_t valueBegin = i, valueEnd = i;
        if (hasValue) {
            for (++i; i < text.size() && !isLineBreak(text[i]) && isProfileSpace(text[i]);)
                ++i;
            valueBegin = i;
            while (i < text.size() && !isLineBreak(text[i]))
                ++i;
            valueEnd = i;
            while (valueEnd > valueBegin && isProfileSpace(text[valueEnd - 1]))
                --valueEnd;
        }
        // i stands at the line break or at the end, so lineAt from there only steps over the
        // break.
        pos = lineAt(text, i).next;
        // An empty name with '=' is still a key, as parseLine makes it.
        if (!hasValue && nameEnd == nameBegin) continue; // a blank line
        if (!current) continue;
        const auto span = [](std::size_t begin, std::size_t end) {
            return Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)};
        };
        const std::u16string_view name = text.substr(nameBegin, nameEnd - nameBegin);
        const bool comment = isComment(name);
        // Comment entries get hash 0 and stay out of slots_; lookup finds them by a scan.
        keys_.push_back({*current, comment ? 0 : foldedHash(name), span(nameBegin, nameEnd),
                         span(valueBegin, valueEnd), hasValue, comment});
    }
    std::size_t hashed = 0;
    for (const Entry& entry : keys_)
        hashed += entry.comment ? 0 : 1;
    // A power of two with the load at most one half: 20 hashed keys give 64 slots, because 16 and
    // 32 are under 40. The power of two lets & take the place of modulo.
    std::size_t slots = 16;
    while (slots < hashed * 2)
        slots *= 2;
    slots_.assign(slots, 0);
    // Inserted in file order, so a later key with the same section and name probes past the first
    // and sits further along the chain.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i].comment) continue;
        std::size_t slot = slotOf(keys_[i]);
        while (slots_[slot] != 0)
            slot = (slot + 1) & (slots_.size() - 1);
        // Stores the index plus 1 because 0 marks a free slot.
        slots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

std::size_t IniIndex::slotOf(const Entry& entry) const {
    // Mixes the key hash with the section number so that one name in different sections lands in
    // different slots; the top 32 bits of the product are masked to the table size.
    const std::uint64_t mixed =
        (entry.hash ^ (entry.section * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
}

IniIndex::Lookup IniIndex::lookup(std::u16string_view section, std::u16string_view key) const {
    const auto s = sections_.find(foldedName(section));
    // An unknown section gives keyFound false and no value.
    if (s == sections_.end()) return {};
    const auto found = [this](const Entry& entry) {
        Lookup result{true, std::nullopt};
        if (entry.hasValue) result.value = std::u16string(at(entry.value));
        return result;
    };
    // A name that starts with ';' after trimming is looked for by a file-order scan, so the first
    // comment key of that name wins.
    if (isComment(trim(key))) {
        for (const Entry& entry : keys_) {
            if (entry.comment && entry.section == s->second && namesMatch(at(entry.key), key))
                return found(entry);
        }
        return {};
    }
    const Entry wanted{s->second, foldedHash(key), {}, {}, false, false};
    // Probes until it reaches a free slot; the table is at most half full, so one is always
    // reached. An equal hash only narrows the search, and namesMatch settles collisions.
    for (std::size_t slot = slotOf(wanted); slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
        const Entry& entry = keys_[slots_[slot] - 1];
        if (entry.section == wanted.section && entry.hash == wanted.hash && namesMatch(at(entry.key), key))
            return found(entry);
    }
    return {};
}

std::u16string IniIndex::read(std::u16string_view section, std::u16string_view key,
                              std::u16string_view def) const {
    return profileRead(find(section, key), def);
}

// Includes comment keys and bare names, since each key line of a first section has an Entry. Keys
// before any header get the empty name of section 0.
std::vector<std::pair<std::u16string, std::u16string>> IniIndex::names() const {
    std::vector<std::pair<std::u16string, std::u16string>> all;
    all.reserve(keys_.size());
    for (const Entry& entry : keys_)
        all.emplace_back(at(sectionNames_[entry.section]), at(entry.key));
    return all;
}

// Skips space and tab through CR, but not 0x1A. Adds up digits in long long and stops at the
// limit, so it never overflows: "-99999999999" is capped at 2147483648 and returns INT_MIN, while
// "+" or "x" gives 0.
int atoiLike(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long magnitude = 0;
    // INT_MIN's magnitude is one more than INT_MAX, hence the separate limit for negative numbers.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - L'0');
        if (magnitude > limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace settings
