/*
 * Implements MixLock by forwarding lock, unlock and try_lock to a slim reader/writer lock held
 * exclusively on Windows, or to a std::mutex elsewhere.
 */
#include "audiolib/core/MixLock.h"

#ifdef _WIN32
#include <windows.h>

// srw_ is a void* used as the lock itself, so an SRWLOCK must be exactly one pointer wide.
static_assert(sizeof(SRWLOCK) == sizeof(void*));

namespace audiolib {

void MixLock::lock() noexcept {
    AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_));
}

void MixLock::unlock() noexcept {
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_));
}

bool MixLock::try_lock() noexcept {
    return TryAcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)) != 0;
}

} // namespace audiolib
#else

namespace audiolib {

void MixLock::lock() noexcept {
    mutex_.lock();
}

void MixLock::unlock() noexcept {
    mutex_.unlock();
}

bool MixLock::try_lock() noexcept {
    return mutex_.try_lock();
}

} // namespace audiolib
#endif
