// libFuzzer target: any bytes as an exported board's archive. The reader lists what it can and every entry
// it lists is inflated into a counting sink, bounded as an import bounds it.
#include "board/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const board::ZipReader reader(
        [data, size](std::uint64_t offset, void* to, std::size_t count) {
            if (offset > size || count > size - offset) return false;
            if (count > 0) std::memcpy(to, data + offset, count);
            return true;
        },
        size);
    for (const board::ZipEntry& entry : reader.entries()) {
        std::uint64_t taken = 0;
        (void)reader.extract(
            entry, [&taken](const void*, std::size_t count) { return (taken += count) <= (1u << 24); }, 1u << 24);
    }
    return 0;
}
