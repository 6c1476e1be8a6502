// Loudness matching of the custom buttons: each bound file is measured once, on a thread of its own at
// low priority, and its gain is kept in xnKxConfig.ini [music] (see LoudnessRules.h) with the file's size
// and time, so that the next start uses it as long as the file is unchanged. A file plays at unity gain
// until its measurement is in: a click never waits for one.
// Owned by the GUI thread; every call is made there. Results come back to it through a message-only
// window; the settings are written there, never by the measuring thread.
#pragma once

#include "board/LoudnessRules.h"
#include "runtime/Handles.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace board {

inline constexpr int kCustomSlots = 30;

class LoudnessMatching {
  public:
    struct Measurement {
        double lufs = 0;
        double truePeakDbtp = 0;
    };
    // What measuring a file came to. A file that is not audio is stored as such ("none") for as long as it
    // is unchanged; one that could not be read (locked by another program, a read error part-way through)
    // says nothing of the file, so nothing is stored and the next start tries again.
    struct Outcome {
        enum class Kind { Measured, NotMeasurable, Unreadable };
        Kind kind = Kind::NotMeasurable;
        Measurement measurement{};
        static Outcome measured(Measurement m) { return {Kind::Measured, m}; }
        static Outcome notMeasurable() { return {Kind::NotMeasurable, {}}; }
        static Outcome unreadable() { return {Kind::Unreadable, {}}; }
    };
    // Measures a whole file; `cancel` turns non-zero when the answer is no longer wanted, and the call may
    // then return anything soon. Runs on the measuring thread.
    using Measure = std::function<Outcome(const std::wstring& path, const std::atomic<int>& cancel)>;

    LoudnessMatching(std::wstring settingsFile, Measure measure, double referenceLufs);
    // Cancels a measurement under way and waits for the thread to end.
    ~LoudnessMatching();
    LoudnessMatching(const LoudnessMatching&) = delete;
    LoudnessMatching& operator=(const LoudnessMatching&) = delete;

    // Start-up: a slot's binding as stored; its stored gain is used while the file is unchanged, else the
    // file is measured.
    void restore(int slot, const std::wstring& path);
    // The user bound the slot to a file: measured afresh (whatever was stored for the slot is dropped).
    void rebind(int slot, const std::wstring& path);
    // The gain in dB to play the slot's file with now: 0 until it is measured (or when it cannot be); a file
    // changed since its measurement plays at 0 and is measured again.
    double gainFor(int slot, const std::wstring& path);

  private:
    struct Job {
        int slot;
        unsigned generation;
        std::wstring path;
        FileVersion stamp;
    };
    struct Result {
        Job job;
        Outcome outcome;
        bool cancelled;
    };
    struct Slot {
        std::wstring path;
        FileVersion stamp;
        unsigned generation = 0; // counts bindings and re-measurements: a late result for an older one is dropped
        bool known = false;      // a measurement (or "cannot be measured") for path at stamp
        double gainDb = 0;
        bool queued = false;
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void measureLater(int slot);
    void takeResults();
    void workerLoop();

    const std::wstring settingsFile_;
    const Measure measure_;
    const double reference_;
    std::array<Slot, kCustomSlots + 1> slots_{};
    rt::UniqueWindow window_;

    std::mutex lock_; // guards what follows, shared with the measuring thread
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Result> results_;
    std::optional<Job> running_;
    std::atomic<int> cancelRunning_{0};
    bool quit_ = false;
    std::thread worker_; // last: started when everything above exists
};

// A file's size and last-change time, nothing when it cannot be read.
std::optional<FileVersion> fileVersion(const std::wstring& path);

} // namespace board
