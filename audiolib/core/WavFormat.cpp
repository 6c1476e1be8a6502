/*
 * Reads a RIFF/WAVE header from a ByteSource into WavInfo. It walks the chunks after the 12-byte
 * header, keeping the fmt body, a fact frame count and the data chunk's offset and size. The walk
 * ends once fmt and data are both found, at an unreadable or unprintable header, or at the end of
 * the file. The fmt fields are then decoded and range-checked, and the data size is cut to whole
 * blocks.
 */
#include "audiolib/core/WavFormat.h"

#include "audiolib/core/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace audiolib {
namespace {


// A chunk id is four printable ASCII bytes, so any other byte means pos does not sit on a chunk
// header.
bool plausibleChunkId(const uint8_t* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// This bound keeps a forged fmt size from forcing a large allocation.
constexpr uint32_t kMaxFmtBytes = 4096;

} // namespace

bool looksLikeWav(const uint8_t* head, size_t n) noexcept {
    return n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

WavResult parseWav(ByteSource& src, WavInfo& out) {
    uint8_t head[12];
    if (src.readAt(0, head, 12) != 12 || !looksLikeWav(head, 12)) return WavResult::NotWav;
    const uint64_t fileSize = src.size();

    bool haveFmt = false;
    bool haveData = false;
    uint64_t pos = 12;
    // The pos + 8 bound ensures a whole header is readable and that available below cannot
    // underflow.
    while (pos + 8 <= fileSize && !(haveFmt && haveData)) {
        uint8_t ch[8];
        if (src.readAt(pos, ch, 8) != 8) break;
        if (!plausibleChunkId(ch)) {
            // A writer that skipped the pad byte after an odd chunk: the real
            // header starts one byte earlier.
            if (pos > 12 && (pos & 1) == 0) {
                uint8_t alt[8];
                if (src.readAt(pos - 1, alt, 8) == 8 && plausibleChunkId(alt)) {
                    pos -= 1;
                    std::memcpy(ch, alt, 8);
                } else {
                    break;
                }
            } else {
                break;
            }
        }
        const uint32_t declared = le32(ch + 4);
        const uint64_t bodyStart = pos + 8;
        const uint64_t available = fileSize - bodyStart;
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            // The 16 bytes are the base fields read after the walk.
            if (declared < 16 || declared > kMaxFmtBytes || declared > available) return WavResult::Corrupt;
            out.fmt.resize(declared);
            if (src.readAt(bodyStart, out.fmt.data(), declared) != declared) return WavResult::Corrupt;
            haveFmt = true;
        } else if (std::memcmp(ch, "fact", 4) == 0 && declared >= 4 && declared <= available) {
            uint8_t f[4];
            if (src.readAt(bodyStart, f, 4) == 4) out.factFrames = le32(f);
        } else if (std::memcmp(ch, "data", 4) == 0) {
            out.dataOffset = bodyStart;
            // Streaming writers leave 0 or 0xFFFFFFFF; truncated copies claim
            // more than is there. Either way the data runs to the end.
            uint64_t size = declared;
            // Example: a declared 0xFFFFFFFF in a 1,000,044-byte file with data at 44 gives
            // 1,000,000 bytes.
            if (size == 0 || size == 0xFFFFFFFFu || size > available) size = available;
            out.dataBytes = size;
            haveData = true;
            // If fmt follows data, the walk skips the data body (with its pad) and keeps looking.
            if (!haveFmt) {
                pos = bodyStart + size + (size & 1);
                continue;
            }
            // Once fmt is known, the data chunk ends the walk, and chunks after it are never read.
            break;
        }
        // A body that overruns the file is clamped, so pos reaches the end and the loop stops.
        uint64_t body = std::min<uint64_t>(declared, available);
        pos = bodyStart + body + (body & 1);
    }
    if (!haveFmt || !haveData) return WavResult::Corrupt;

    const uint8_t* f = out.fmt.data();
    out.formatTag = le16(f);
    out.channels = le16(f + 2);
    out.sampleRate = le32(f + 4);
    out.blockAlign = le16(f + 12);
    out.bitsPerSample = le16(f + 14);
    if (out.channels == 0 || out.channels > 8) return WavResult::Corrupt;
    if (out.sampleRate < 1000 || out.sampleRate > 768000) return WavResult::Corrupt;

    if (out.formatTag == kWaveFormatExtensible) {
        // cbSize(2) validBits(2) channelMask(4) then the sub-format GUID whose
        // first two bytes are the classic format tag.
        if (out.fmt.size() < 40) return WavResult::Corrupt;
        out.channelMask = le32(f + 20);
        out.formatTag = le16(f + 24);
    }
    if (out.formatTag == kWaveFormatPcm || out.formatTag == kWaveFormatFloat) {
        const uint16_t bits = out.bitsPerSample;
        const bool intOk =
            out.formatTag == kWaveFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        const bool floatOk = out.formatTag == kWaveFormatFloat && (bits == 32 || bits == 64);
        if (!intOk && !floatOk) return WavResult::Unsupported;
        out.kind = out.formatTag == kWaveFormatFloat ? SampleKind::Float : SampleKind::Int;
        // The block size follows from the sample format; a wrong field is ignored.
        out.blockAlign = static_cast<uint16_t>(out.channels * bits / 8);
    } else {
        out.kind = SampleKind::Encoded;
        // Encoded formats keep the file's blockAlign, and a zero would divide by zero in the trim
        // below.
        if (out.blockAlign == 0) return WavResult::Corrupt;
    }
    // Example: 1003 bytes with a blockAlign of 4 become 1000.
    out.dataBytes -= out.dataBytes % out.blockAlign;
    return WavResult::Ok;
}

} // namespace audiolib
