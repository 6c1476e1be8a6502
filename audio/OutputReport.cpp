/*
 * Appends one line of the output library's counters to the file named by the SB_OUTPUT_REPORT
 * environment variable, reading them through an extension entry point looked up by name. Each step
 * that cannot go on (no variable, a path too long, no entry point, a failed query or open) returns
 * quietly.
 */
#include "audio/OutputReport.h"

#include "audio/BassLibrary.h"

#include <windows.h>

#include <cstdio>

namespace audio {

void reportOutput() noexcept {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"SB_OUTPUT_REPORT", path, MAX_PATH);
    // 0 means the variable is unset or empty; MAX_PATH or more is the size the value would need,
    // so the buffer holds no usable path.
    if (n == 0 || n >= MAX_PATH) return;
    using InfoFn = decltype(&BASSX_GetOutputInfo);
    // A null lookup, or a query that fails, means nothing is written.
    const auto info = reinterpret_cast<InfoFn>(bassExtension("BASSX_GetOutputInfo"));
    BASSX_OUTPUTINFO out{};
    if (!info || !info(&out)) return;
    // Mode "a" appends, so each close of the output adds a line rather than replacing the file.
    FILE* f = _wfopen(path, L"a");
    if (!f) return;
    // Each field is cast to exactly the type its %lu or %llu expects, whatever its declared type.
    fprintf(f,
            "rate=%lu period=%lu queue=%lu queueGrowths=%lu deviceUnderruns=%lu streamUnderruns=%lu "
            "worstLateUs=%lu written=%llu\n",
            static_cast<unsigned long>(out.rate), static_cast<unsigned long>(out.periodFrames),
            static_cast<unsigned long>(out.queueFrames), static_cast<unsigned long>(out.queueGrowths),
            static_cast<unsigned long>(out.deviceUnderruns), static_cast<unsigned long>(out.streamUnderruns),
            static_cast<unsigned long>(out.worstLateUs), static_cast<unsigned long long>(out.framesWritten));
    fclose(f);
}

} // namespace audio
