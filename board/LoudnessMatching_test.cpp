// The custom buttons' loudness matching with a measuring function of the test's own, under Wine: what is
// measured when, what is stored, what a restart reuses, and the thread's cancelling and ending.
#include "board/LoudnessMatching.h"

#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace board {
namespace {

using Measurement = LoudnessMatching::Measurement;
constexpr double kReference = -14.0;

// Measures by table (path -> reading; no entry: cannot be decoded; in `unreadable`: the file could not be
// read, as when another program holds it locked), counting each call; while `hold` is set a measurement waits
// until it is cancelled or let go.
struct FakeMeter {
    using Outcome = LoudnessMatching::Outcome;
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::wstring, std::optional<Measurement>> readings;
    std::set<std::wstring> unreadable;
    std::map<std::wstring, int> calls;
    int cancelled = 0;
    bool hold = false;

    LoudnessMatching::Measure measure() {
        return [this](const std::wstring& path, const std::atomic<int>& cancel) -> Outcome {
            std::unique_lock guard(lock);
            ++calls[path];
            changed.notify_all();
            while (hold && !cancel.load()) changed.wait_for(guard, std::chrono::milliseconds(5));
            if (cancel.load()) {
                ++cancelled;
                return Outcome::notMeasurable();
            }
            if (unreadable.count(path)) return Outcome::unreadable();
            auto it = readings.find(path);
            return it == readings.end() || !it->second ? Outcome::notMeasurable() : Outcome::measured(*it->second);
        };
    }
    int callsFor(const std::wstring& path) {
        std::lock_guard guard(lock);
        return calls[path];
    }
};

// Runs the thread's messages until `done` holds (the results come back as messages).
template <class F> bool pumpUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    }
    return done();
}

class LoudnessMatchingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        dir_ = std::wstring(temp) + L"sb响度" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir_.c_str(), nullptr);
        settings_ = dir_ + L"xnKxConfig.ini";
        DeleteFileW(settings_.c_str());
    }
    void TearDown() override {
        for (const std::wstring& f : files_) DeleteFileW(f.c_str());
        DeleteFileW(settings_.c_str());
        RemoveDirectoryW(dir_.c_str());
    }
    std::wstring file(const std::wstring& name, size_t bytes) {
        const std::wstring path = dir_ + name;
        std::ofstream(std::filesystem::path(path), std::ios::binary) << std::string(bytes, 'x');
        files_.push_back(path);
        return path;
    }
    std::wstring stored(const std::wstring& key) { return settings::SettingsStore::read(settings_, L"music", key); }

    std::wstring dir_, settings_;
    std::vector<std::wstring> files_;
    FakeMeter meter_;
};

TEST_F(LoudnessMatchingTest, MeasuresOnceStoresTheGainAndARestartUsesItWhileTheFileIsUnchanged) {
    const std::wstring loud = file(L"响.wav", 1000), quiet = file(L"轻.wav", 2000), bad = file(L"坏.mp3", 300),
                       silent = file(L"静.wav", 400);
    meter_.readings = {{loud, Measurement{-8.0, -1.5}}, {quiet, Measurement{-24.0, -17.0}},
                       {silent, Measurement{-1.0e9, -1.0e9}}};
    meter_.hold = true;
    {
        LoudnessMatching matching(settings_, meter_.measure(), kReference);
        matching.restore(1, loud);
        matching.restore(2, quiet);
        matching.restore(3, bad);
        matching.restore(4, silent);
        EXPECT_EQ(matching.gainFor(1, loud), 0.0); // while it is being measured: at once, at its own level
        {
            std::lock_guard guard(meter_.lock);
            meter_.hold = false;
        }
        ASSERT_TRUE(pumpUntil([&] { return !stored(L"loudStamp4").empty(); }));
        EXPECT_EQ(matching.gainFor(1, loud), -6.0);
        EXPECT_EQ(matching.gainFor(2, quiet), 10.0);
        EXPECT_EQ(matching.gainFor(3, bad), 0.0);
        EXPECT_EQ(matching.gainFor(4, silent), 0.0);
    }
    EXPECT_EQ(stored(L"loud1"), L"-6.0");
    EXPECT_EQ(stored(L"loud2"), L"10.0");
    EXPECT_EQ(stored(L"loud3"), L"none");
    EXPECT_EQ(stored(L"loud4"), L"0.0");
    EXPECT_EQ(stored(L"loudStamp1"), formatStamp(*fileVersion(loud)));
    EXPECT_EQ(stored(L"loudStamp1").substr(0, 5), L"1000,");

    // A restart: nothing is measured again, the stored gains play at once.
    LoudnessMatching matching(settings_, meter_.measure(), kReference);
    for (auto [slot, path] : {std::pair{1, loud}, {2, quiet}, {3, bad}, {4, silent}}) matching.restore(slot, path);
    EXPECT_EQ(matching.gainFor(1, loud), -6.0);
    EXPECT_EQ(matching.gainFor(2, quiet), 10.0);
    for (const std::wstring& path : {loud, quiet, bad, silent}) EXPECT_EQ(meter_.callsFor(path), 1);
}

TEST_F(LoudnessMatchingTest, GarbageOrAnotherFilesStampIsMeasuredAgainAndSoIsAFileChangedWhileRunning) {
    const std::wstring a = file(L"a.wav", 1000), b = file(L"b.wav", 1000);
    meter_.readings = {{a, Measurement{-20.0, -10.0}}, {b, Measurement{-10.0, -3.0}}};
    settings::SettingsStore::write(settings_, L"music", L"loud1", L"garbage");
    settings::SettingsStore::write(settings_, L"music", L"loudStamp1", formatStamp(*fileVersion(a)).c_str());
    settings::SettingsStore::write(settings_, L"music", L"loud2", L"3.0");
    settings::SettingsStore::write(settings_, L"music", L"loudStamp2", L"999,1");
    LoudnessMatching matching(settings_, meter_.measure(), kReference);
    matching.restore(1, a);
    matching.restore(2, b);
    ASSERT_TRUE(pumpUntil([&] { return stored(L"loud1") == L"6.0" && stored(L"loud2") == L"-4.0"; }));
    // The file grows while the program runs: its next click plays at its own level and it is measured again.
    std::ofstream(std::filesystem::path(a), std::ios::binary | std::ios::app) << "more";
    meter_.readings[a] = Measurement{-16.0, -9.0};
    EXPECT_EQ(matching.gainFor(1, a), 0.0);
    ASSERT_TRUE(pumpUntil([&] { return stored(L"loud1") == L"2.0"; }));
    EXPECT_EQ(matching.gainFor(1, a), 2.0);
    EXPECT_EQ(meter_.callsFor(a), 2);
}

TEST_F(LoudnessMatchingTest, AFileThatCouldNotBeReadStoresNothingAndIsMeasuredAgainAtTheNextStart) {
    const std::wstring locked = file(L"锁.wav", 1000), bad = file(L"坏.mp3", 300);
    meter_.readings = {{locked, Measurement{-20.0, -10.0}}};
    meter_.unreadable = {locked};
    {
        LoudnessMatching matching(settings_, meter_.measure(), kReference);
        matching.restore(1, locked);
        matching.restore(2, bad);
        // Measured in order: once the bad file's result is stored, the locked file's is in too.
        ASSERT_TRUE(pumpUntil([&] { return stored(L"loud2") == L"none"; }));
        EXPECT_EQ(matching.gainFor(1, locked), 0.0); // this run: at its own level, and not measured again
        EXPECT_EQ(meter_.callsFor(locked), 1);
    }
    EXPECT_EQ(stored(L"loud1"), L"");
    EXPECT_EQ(stored(L"loudStamp1"), L"");

    // The next start: the lock is gone, the file is measured and its gain kept; "none" stays for the bad file.
    meter_.unreadable.clear();
    LoudnessMatching matching(settings_, meter_.measure(), kReference);
    matching.restore(1, locked);
    matching.restore(2, bad);
    ASSERT_TRUE(pumpUntil([&] { return stored(L"loud1") == L"6.0"; }));
    EXPECT_EQ(matching.gainFor(1, locked), 6.0);
    EXPECT_EQ(meter_.callsFor(locked), 2);
    EXPECT_EQ(meter_.callsFor(bad), 1);
}

TEST_F(LoudnessMatchingTest, ANewBindingCancelsTheOldOnesMeasurementAndClosingCancelsAndEnds) {
    const std::wstring longFile = file(L"long.mp3", 5000), next = file(L"next.wav", 100);
    meter_.readings = {{longFile, Measurement{-20.0, -10.0}}, {next, Measurement{-17.0, -8.0}}};
    meter_.hold = true;
    {
        LoudnessMatching matching(settings_, meter_.measure(), kReference);
        matching.rebind(5, longFile);
        ASSERT_TRUE(pumpUntil([&] { return meter_.callsFor(longFile) == 1; }));
        matching.rebind(5, next); // cancels the running measurement of the old file
        ASSERT_TRUE(pumpUntil([&] { return meter_.callsFor(next) == 1; }));
        {
            std::lock_guard guard(meter_.lock);
            EXPECT_EQ(meter_.cancelled, 1);
        }
        EXPECT_EQ(matching.gainFor(5, next), 0.0);
        // Closing while `next` is still being measured: the destructor cancels it and waits for the thread.
    }
    EXPECT_EQ(meter_.cancelled, 2);
    EXPECT_EQ(stored(L"loud5"), L"");
    EXPECT_EQ(stored(L"loudStamp5"), L"");
}

} // namespace
} // namespace board
