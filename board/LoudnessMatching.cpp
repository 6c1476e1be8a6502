#include "board/LoudnessMatching.h"

#include "runtime/MessageWindow.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace board {

using settings::kMusicSection;

namespace {

constexpr wchar_t kWindowClass[] = L"SoundBoardLoudnessResults";
constexpr UINT kResultsReady = WM_APP + 25;

} // namespace

std::optional<FileVersion> fileVersion(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return FileVersion{(std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                     std::int64_t((std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                  data.ftLastWriteTime.dwLowDateTime)};
}

LoudnessMatching::LoudnessMatching(std::wstring settingsFile, Measure measure, double referenceLufs)
    : settingsFile_(std::move(settingsFile)), measure_(std::move(measure)), reference_(referenceLufs) {
    window_ = rt::messageWindow(kWindowClass, windowProc, this);
    worker_ = std::thread([this] { workerLoop(); });
}

LoudnessMatching::~LoudnessMatching() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
        jobs_.clear();
        cancelRunning_.store(1);
    }
    wake_.notify_all();
    worker_.join();
    // Results not yet taken are dropped with the window: none is half written.
}

LRESULT CALLBACK LoudnessMatching::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kResultsReady) {
        try {
            if (auto* self = reinterpret_cast<LoudnessMatching*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
                self->takeResults();
        } catch (...) {
            // A result that could not be stored is measured again at the next start.
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void LoudnessMatching::restore(int slot, const std::wstring& path) {
    if (slot < 1 || slot > kCustomSlots) return;
    Slot& s = slots_[size_t(slot)];
    s = Slot{.path = path, .generation = s.generation + 1};
    const std::optional<FileVersion> stamp = fileVersion(path);
    if (!stamp) return; // a missing file plays nothing; it is looked at again when clicked
    s.stamp = *stamp;
    const auto stored =
        readStored(settings::SettingsStore::read(settingsFile_, kMusicSection, loudKey(slot)),
                   settings::SettingsStore::read(settingsFile_, kMusicSection, loudStampKey(slot)), *stamp);
    if (stored) {
        s.known = true;
        s.gainDb = stored->measurable ? stored->gainDb : 0.0;
        return;
    }
    measureLater(slot);
}

void LoudnessMatching::rebind(int slot, const std::wstring& path) {
    if (slot < 1 || slot > kCustomSlots) return;
    // What was stored belongs to the old file; a new measurement replaces it when it is in.
    settings::SettingsStore::write(settingsFile_, kMusicSection, loudKey(slot), nullptr);
    settings::SettingsStore::write(settingsFile_, kMusicSection, loudStampKey(slot), nullptr);
    Slot& s = slots_[size_t(slot)];
    s = Slot{.path = path, .generation = s.generation + 1};
    if (const std::optional<FileVersion> stamp = fileVersion(path)) {
        s.stamp = *stamp;
        measureLater(slot);
    }
}

double LoudnessMatching::gainFor(int slot, const std::wstring& path) {
    if (slot < 1 || slot > kCustomSlots) return 0.0;
    // Results waiting for their message are left to it: storing them would hold up the click.
    Slot& s = slots_[size_t(slot)];
    const std::optional<FileVersion> stamp = fileVersion(path);
    if (!stamp) return 0.0;
    if (path != s.path || *stamp != s.stamp) {
        // Bound or changed behind our back (by hand in the settings, or the file rewritten): measured anew.
        s = Slot{.path = path, .stamp = *stamp, .generation = s.generation + 1};
        measureLater(slot);
        return 0.0;
    }
    return s.known ? s.gainDb : 0.0;
}

void LoudnessMatching::measureLater(int slot) {
    Slot& s = slots_[size_t(slot)];
    s.known = false;
    s.queued = true;
    {
        std::lock_guard guard(lock_);
        std::erase_if(jobs_, [slot](const Job& j) { return j.slot == slot; });
        if (running_ && running_->slot == slot) cancelRunning_.store(1);
        jobs_.push_back({slot, s.generation, s.path, s.stamp});
    }
    wake_.notify_all();
}

void LoudnessMatching::takeResults() {
    std::vector<Result> results;
    {
        std::lock_guard guard(lock_);
        results.swap(results_);
    }
    for (const Result& r : results) {
        Slot& s = slots_[size_t(r.job.slot)];
        if (r.cancelled || r.job.generation != s.generation) continue;
        s.queued = false;
        s.known = true;
        if (r.outcome.kind == Outcome::Kind::Unreadable) {
            // Played at its own level for this run; nothing stored, so the next start measures it again.
            s.gainDb = 0.0;
            continue;
        }
        const Measurement& m = r.outcome.measurement;
        const std::optional<double> gain =
            r.outcome.kind == Outcome::Kind::Measured
                ? std::optional(matchingGainDb(m.lufs, m.truePeakDbtp, reference_))
                : std::nullopt;
        const std::wstring stored = formatGain(gain);
        // Played as stored, to the tenth, so that a restart plays it exactly alike.
        s.gainDb = gain ? std::round(*gain * 10.0) / 10.0 : 0.0;
        settings::SettingsStore::write(settingsFile_, kMusicSection, loudKey(r.job.slot), stored.c_str());
        settings::SettingsStore::write(settingsFile_, kMusicSection, loudStampKey(r.job.slot),
                                       formatStamp(r.job.stamp).c_str());
    }
}

void LoudnessMatching::workerLoop() {
    // Measuring is never urgent: playback and the window come first.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return quit_ || !jobs_.empty(); });
        if (quit_) return;
        running_ = std::move(jobs_.front());
        jobs_.pop_front();
        cancelRunning_.store(0);
        const Job job = *running_;
        guard.unlock();
        Outcome outcome;
        bool failed = false;
        try {
            outcome = measure_(job.path, cancelRunning_);
        } catch (...) {
            failed = true; // out of memory or the like: not stored, tried again at the next start
        }
        guard.lock();
        running_.reset();
        if (quit_) return;
        results_.push_back({job, outcome, failed || cancelRunning_.load() != 0});
        if (window_) PostMessageW(window_.get(), kResultsReady, 0, 0);
    }
}

} // namespace board
