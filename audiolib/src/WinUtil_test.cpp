// The library's threads under Wine: a thread that is to report itself ready, and does, or ends first.
#include "WinUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace audiolib::win {
namespace {

TEST(LibraryThread, AStartThatTheBodyReachesIsReportedAndTheThreadRunsOn) {
    LibraryThread thread;
    std::atomic<bool> after{false};
    ASSERT_TRUE(startAndAwait(thread, [&](const std::function<void()>& ready) {
        ready();
        Sleep(50);
        after.store(true);
    }));
    EXPECT_FALSE(after.load()); // the starter went on as soon as the body was ready
    thread.join();
    EXPECT_TRUE(after.load());
}

TEST(LibraryThread, ABodyThatFailsOrEndsBeforeItIsReadyFailsTheStartInsteadOfHangingIt) {
    // The starter waits on the handshake alone: before, a body that threw before it was ready left its
    // starter waiting for ever (the test would hang here and time out).
    LibraryThread thread;
    EXPECT_FALSE(startAndAwait(thread, [](const std::function<void()>&) { throw std::runtime_error("no device"); }));
    EXPECT_FALSE(thread.joinable());
    EXPECT_FALSE(startAndAwait(thread, [](const std::function<void()>&) {}));
    EXPECT_FALSE(thread.joinable());
    EXPECT_TRUE(startAndAwait(thread, [](const std::function<void()>& ready) { ready(); }));
    thread.join();
}

} // namespace
} // namespace audiolib::win
