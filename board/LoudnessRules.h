// Loudness matching of the custom buttons, the plain rules: the gain that brings a file to the board's
// reference loudness, and the stored form of a measurement in xnKxConfig.ini [music]:
//   loudN       the gain in dB to one decimal ("-4.5", "3.0"), or "none" for a file that could not be measured
//   loudStampN  "size,lastWrite" of the file measured (bytes, and its last-change time in 100 ns units)
// A measurement counts only while the file still has that size and time. No Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

// The median integrated loudness of the built-in clips (LUFS), measured from data/music.
double referenceLufs();

inline constexpr double kMaxBoostDb = 12.0;
inline constexpr double kPeakCeilingDbtp = -1.0;
// Loudness below which a file counts as silent (the measuring gates it away entirely).
inline constexpr double kSilentBelowLufs = -70.0;

// The gain that brings a file measured at `lufs` with a true peak of `truePeakDbtp` to `reference`: at most
// +12 dB of boost, and no boost that takes the true peak past -1 dBTP. A silent file gets none (0 dB).
double matchingGainDb(double lufs, double truePeakDbtp, double reference);

// Which version of a measured file a measurement belongs to: its size and last-change time (100 ns units).
struct FileVersion {
    std::uint64_t size = 0;
    std::int64_t lastWrite = 0;
    bool operator==(const FileVersion&) const = default;
};

std::wstring loudKey(int slot);
std::wstring loudStampKey(int slot);

// A stored measurement: a gain, or a file that could not be measured (played as it is).
struct StoredLoudness {
    bool measurable = false;
    double gainDb = 0;
};

std::wstring formatGain(std::optional<double> gainDb); // one decimal, or "none"
std::wstring formatStamp(const FileVersion& stamp);
// The measurement stored for a file that now has `actual`; nothing when there is none, when it belongs to
// another version of the file, or when either key holds anything but what formatGain and formatStamp write.
std::optional<StoredLoudness> readStored(std::wstring_view loud, std::wstring_view stamp, const FileVersion& actual);

} // namespace board
