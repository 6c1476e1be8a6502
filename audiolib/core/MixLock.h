// The mixer's lock. The render thread takes it for each mix and the control
// threads for a few memory operations at a time; when they meet, the one
// that waits must be woken by the one that lets go without asking anyone else.
// Under Wine that rules out the MinGW std::mutex: it waits on a Windows event,
// and every wait on or signal of an event is a request to the Wine server,
// which with the machine busy answers tens of milliseconds late, while the
// render thread has a queue of a few tens of milliseconds to keep. A slim
// reader/writer lock waits on the address itself (a futex under Wine).
// Elsewhere it is a std::mutex. BasicLockable, for std::lock_guard.
#pragma once
#ifndef _WIN32
#include <mutex>
#endif

namespace audiolib {

class MixLock {
  public:
    MixLock() = default;
    MixLock(const MixLock&) = delete;
    MixLock& operator=(const MixLock&) = delete;

    void lock() noexcept;
    void unlock() noexcept;
    bool try_lock() noexcept;

  private:
#ifdef _WIN32
    void* srw_ = nullptr; // an SRWLOCK: one pointer, unlocked when null
#else
    std::mutex mutex_;
#endif
};

} // namespace audiolib
