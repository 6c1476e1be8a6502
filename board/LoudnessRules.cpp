#include "board/LoudnessRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace board {
namespace {

constexpr std::wstring_view kNotMeasurable = L"none";
// Gains outside this are not what formatGain writes for any file: the boost stops at +12 dB, and a cut
// deeper than 60 dB would need a file louder than full scale.
constexpr double kLowestGainDb = -60.0;

// Plain ASCII of a stored value, or nothing when it holds anything else.
std::optional<std::string> ascii(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) {
        if (c < 0x20 || c > 0x7e) return std::nullopt;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

template <class T> std::optional<T> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 20 || text.front() == '+') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

double referenceLufs() {
    return
#include "reference_loudness.inc"
        ;
}

double matchingGainDb(double lufs, double truePeakDbtp, double reference) {
    if (!std::isfinite(lufs) || lufs <= kSilentBelowLufs || !std::isfinite(truePeakDbtp)) return 0.0;
    const double wanted = reference - lufs;
    if (wanted <= 0) return std::max(wanted, kLowestGainDb);
    // A lift stops at the ceiling; a file already over it is left as it is, not turned down further
    // from the reference.
    return std::max(0.0, std::min({wanted, kMaxBoostDb, kPeakCeilingDbtp - truePeakDbtp}));
}

std::wstring loudKey(int slot) { return L"loud" + std::to_wstring(slot); }
std::wstring loudStampKey(int slot) { return L"loudStamp" + std::to_wstring(slot); }

std::wstring formatGain(std::optional<double> gainDb) {
    if (!gainDb) return std::wstring(kNotMeasurable);
    char text[32];
    // Rounded to a tenth, and never "-0.0".
    double g = std::round(*gainDb * 10.0) / 10.0;
    if (g == 0.0) g = 0.0;
    std::snprintf(text, sizeof text, "%.1f", g);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

std::wstring formatStamp(const FileVersion& stamp) {
    return std::to_wstring(stamp.size) + L"," + std::to_wstring(stamp.lastWrite);
}

std::optional<StoredLoudness> readStored(std::wstring_view loud, std::wstring_view stamp, const FileVersion& actual) {
    const auto stampText = ascii(stamp);
    if (!stampText) return std::nullopt;
    const size_t comma = stampText->find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto size = wholeNumber<std::uint64_t>(std::string_view(*stampText).substr(0, comma));
    const auto lastWrite = wholeNumber<std::int64_t>(std::string_view(*stampText).substr(comma + 1));
    if (!size || !lastWrite || FileVersion{*size, *lastWrite} != actual) return std::nullopt;

    if (loud == kNotMeasurable) return StoredLoudness{false, 0.0};
    const auto loudText = ascii(loud);
    // "-12.5", "0.0", "3.4": a sign, digits, a point and exactly one decimal.
    if (!loudText || loudText->size() < 3 || (*loudText)[loudText->size() - 2] != '.') return std::nullopt;
    const std::string whole = loudText->substr(0, loudText->size() - 2);
    const char tenth = loudText->back();
    if (tenth < '0' || tenth > '9' || whole.empty() || whole == "-") return std::nullopt;
    const auto units = wholeNumber<int>(whole);
    if (!units) return std::nullopt;
    const double gain = (std::abs(*units) + (tenth - '0') / 10.0) * (whole.front() == '-' ? -1 : 1);
    if (gain > kMaxBoostDb || gain < kLowestGainDb) return std::nullopt;
    return StoredLoudness{true, gain};
}

} // namespace board
