// Loudness measuring figures: how long the library takes to measure a whole
// file (ms, and as a multiple of real time), and how late a GUI thread's
// messages are handled while a measurement runs on a low-priority thread, as
// the program runs it, against the same thread with nothing measuring.
//   loudness_bench <file>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bass.h"
#include "bench/BenchClock.h"

namespace {

constexpr UINT kPing = WM_APP + 1;

// Posts a message to the thread every 5 ms and times how long each waits
// before the loop takes it, until `done` turns true or `seconds` pass.
std::vector<double> messageDelays(const std::atomic<bool>& done, double seconds) {
    std::vector<double> delays;
    const double start = bench::now();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists from here
    while (!done.load() && bench::now() - start < seconds) {
        const double posted = bench::now();
        PostThreadMessageW(GetCurrentThreadId(), kPing, 0, 0);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == kPing) break;
            DispatchMessageW(&msg);
        }
        delays.push_back((bench::now() - posted) * 1e3);
        Sleep(5);
    }
    return delays;
}

void printDelays(const char* what, const std::vector<double>& d) {
    std::printf("%-34s %6zu messages: median %.3f ms, 99%% %.3f ms, max %.3f ms\n", what, d.size(),
                bench::percentile(d, 0.5), bench::percentile(d, 0.99),
                d.empty() ? 0.0 : *std::max_element(d.begin(), d.end()));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: loudness_bench <file>\n");
        return 2;
    }
    const std::string file = bench::utf8(argv[1]);
    std::atomic<bool> done{false};
    BASSX_LOUDNESS result{};
    BOOL ok = FALSE;
    double took = 0;
    printDelays("GUI thread, nothing measuring", messageDelays(done, 3.0));
    std::thread worker([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        const double t0 = bench::now();
        ok = BASSX_MeasureLoudness(file.c_str(), nullptr, &result);
        took = bench::now() - t0;
        done.store(true);
    });
    printDelays("GUI thread, while measuring", messageDelays(done, 600.0));
    worker.join();
    if (!ok) {
        std::printf("measuring failed: error %d\n", BASS_LastError());
        return 1;
    }
    std::printf("measured %.1f s of audio in %.0f ms (%.0fx real time): %.2f LUFS, true peak %.2f dBTP\n",
                result.seconds, took * 1e3, result.seconds / took, result.integrated, result.truePeak);
    return 0;
}
