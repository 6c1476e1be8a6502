#include "Output.h"

#include <windows.h>
#include <avrt.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "Devices.h"
#include "WinUtil.h"
#include "audiolib/core/OutputEngine.h"
#include "bass.h"

namespace audiolib {
namespace {

// Gives the render thread the scheduling class the system reserves for audio.
class AudioThreadPriority {
  public:
    AudioThreadPriority() noexcept {
        DWORD index = 0;
        task_ = AvSetMmThreadCharacteristicsW(L"Pro Audio", &index);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    }
    ~AudioThreadPriority() {
        if (task_) AvRevertMmThreadCharacteristics(task_);
    }
    AudioThreadPriority(const AudioThreadPriority&) = delete;
    AudioThreadPriority& operator=(const AudioThreadPriority&) = delete;

  private:
    HANDLE task_ = nullptr;
};

// Device 0: mixes in real time and drops the result, so streams advance,
// end and report positions exactly as on a sound card.
class NullOutput final : public Output {
  public:
    static constexpr uint32_t kRate = 48000;
    static constexpr uint32_t kChannels = 2;
    static constexpr uint32_t kPeriod = 480;

    explicit NullOutput(Mixer& mixer)
        : mixer_(mixer), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        mixer_.setFormat(kRate, kChannels, kPeriod * 10);
        if (stop_ && wake_) thread_ = win::LibraryThread([this] { run(); });
    }
    ~NullOutput() override {
        SetEvent(stop_.get());
        thread_.join();
    }
    bool valid() const { return thread_.joinable(); }
    void wake() noexcept override { SetEvent(wake_.get()); }
    OutputStats stats() const noexcept override {
        OutputStats s;
        s.rate = kRate;
        s.channels = kChannels;
        s.periodFrames = kPeriod;
        s.bufferFrames = kPeriod;
        s.queueFrames = kPeriod;
        s.framesWritten = written_.load();
        return s;
    }

  private:
    void run() {
        AudioThreadPriority priority;
        std::vector<float> buf(size_t(kPeriod) * 10 * kChannels);
        const double tps = win::ticksPerSecond();
        const uint64_t restAfter = uint64_t(OutputEngine::kRestAfterSeconds * kRate);
        int64_t start = win::ticksNow();
        uint64_t done = 0;     // frames mixed since start
        uint64_t quiet = 0;    // frames mixed since the mix last sounded
        bool resting = false;
        HANDLE events[2] = {stop_.get(), wake_.get()};
        for (;;) {
            const DWORD w = WaitForMultipleObjects(2, events, FALSE, resting ? INFINITE : 10);
            if (w == WAIT_OBJECT_0) break;
            const int64_t now = win::ticksNow();
            if (resting) {
                // The clock starts again from the play request that woke us.
                resting = false;
                start = now;
                done = 0;
                quiet = 0;
            }
            // One period ahead of the clock, like a device buffer.
            const uint64_t due = uint64_t(double(now - start) / tps * kRate) + kPeriod;
            while (done < due) {
                const size_t n = size_t(std::min<uint64_t>(due - done, kPeriod * 10));
                mixer_.render(buf.data(), n, now);
                done += n;
                quiet = mixer_.soundedLastRender() ? 0 : quiet + n;
                written_.fetch_add(n);
            }
            resting = quiet >= restAfter;
        }
    }

    Mixer& mixer_;
    win::UniqueHandle stop_;
    win::UniqueHandle wake_;
    std::atomic<uint64_t> written_{0};
    win::LibraryThread thread_;
};

// A device output: its render thread waits on the device's period signal,
// a wake, a change of the system's devices or a stop, and hands each to the
// engine, which decides what to write and where (see OutputEngine).
class WasapiOutput final : public Output {
  public:
    WasapiOutput(Mixer& mixer, const std::wstring& id, bool followDefault)
        : stop_(true), wake_(false), period_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), changed_(false),
          endpoints_(period_.get(), changed_),
          engine_(mixer, endpoints_, followDefault ? std::string() : win::narrow(id), win::ticksPerSecond()) {}
    ~WasapiOutput() override {
        stop_.raise();
        if (thread_.joinable()) thread_.join();
    }

    int start() {
        if (!stop_.valid() || !wake_.valid() || !period_ || !changed_.valid()) return BASS_ERROR_MEM;
        // A render thread that cannot start (no thread, or one that fails before the device is open) makes
        // the Init fail; the caller never waits on a thread that is not there.
        if (!win::startAndAwait(thread_, [this](const std::function<void()>& ready) { run(ready); }))
            return BASS_ERROR_DRIVER;
        return BASS_OK;
    }
    void wake() noexcept override { wake_.raise(); }
    void playRequested() noexcept override {
        playAsked_.store(true);
        wake_.raise();
    }
    bool lost() const noexcept override { return engine_.lost(); }
    OutputStats stats() const noexcept override { return engine_.stats(); }

  private:
    enum class Woke { Stop, Wake, Changed, Period, Timeout };

    void run(const std::function<void()>& ready) {
        win::ComScope com;
        AudioThreadPriority priority;
        endpoints_.attach();
        // The chosen device is opened now; one that is gone already plays
        // elsewhere from the start, so that an Init never leaves the program mute.
        engine_.start(win::ticksNow());
        ready();
        for (;;) {
            const OutputEngine::Wait next = engine_.next();
            const Woke w = next.polled ? sleep(next.timeoutMs) : wait(next);
            const int64_t now = win::ticksNow();
            if (w == Woke::Stop) break;
            if (w == Woke::Wake) engine_.wake(now, playAsked_.exchange(false));
            else if (w == Woke::Changed) engine_.devicesChanged(now);
            else if (w == Woke::Period) engine_.period(now);
            else if (w == Woke::Timeout) engine_.timeout(now);
        }
        engine_.finish();
        endpoints_.detach();
    }

    // A wait on the signals. One whose event is set but whose flag the
    // sleep below has taken was handled there, and is passed over.
    Woke wait(const OutputEngine::Wait& next) {
        for (;;) {
            HANDLE events[4] = {stop_.event(), wake_.event(), changed_.event(), period_.get()};
            const DWORD count = next.period ? 4 : 3;
            const DWORD w = WaitForMultipleObjects(count, events, FALSE,
                                                   next.timeoutMs < 0 ? INFINITE : DWORD(next.timeoutMs));
            if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) return Woke::Stop;
            if (w == WAIT_OBJECT_0 + 1 && wake_.take()) return Woke::Wake;
            if (w == WAIT_OBJECT_0 + 2 && changed_.take()) return Woke::Changed;
            if (w == WAIT_OBJECT_0 + 3) return Woke::Period;
            if (w == WAIT_TIMEOUT) return Woke::Timeout;
        }
    }

    // A polled stream's step (under Wine, see Devices.cpp): every wait on an
    // event there is a request to the Wine server, which a busy machine
    // answers tens of milliseconds late, so while such a stream plays the
    // thread sleeps, which asks no one, in steps of a millisecond, and reads
    // the signals' flags between them. A play request waits a millisecond at
    // most.
    Woke sleep(int ms) {
        const int64_t due = win::ticksNow() + int64_t(ms * win::ticksPerSecond() / 1000);
        for (;;) {
            if (stop_.raised()) return Woke::Stop;
            if (wake_.take()) return Woke::Wake;
            if (changed_.take()) return Woke::Changed;
            if (win::ticksNow() >= due) return Woke::Timeout;
            Sleep(1);
        }
    }

    win::Signal stop_;
    win::Signal wake_;
    win::UniqueHandle period_;
    win::Signal changed_;
    std::atomic<bool> playAsked_{false};
    SystemEndpoints endpoints_;
    OutputEngine engine_;
    win::LibraryThread thread_;
};

} // namespace

std::unique_ptr<Output> startNullOutput(Mixer& mixer, int* error) {
    auto out = std::make_unique<NullOutput>(mixer);
    if (!out->valid()) {
        *error = BASS_ERROR_MEM;
        return nullptr;
    }
    return out;
}

std::unique_ptr<Output> startWasapiOutput(Mixer& mixer, const std::wstring& endpointId, bool followDefault,
                                          int* error) {
    auto out = std::make_unique<WasapiOutput>(mixer, endpointId, followDefault);
    const int result = out->start();
    if (result != BASS_OK) {
        *error = result;
        return nullptr;
    }
    return out;
}

} // namespace audiolib
