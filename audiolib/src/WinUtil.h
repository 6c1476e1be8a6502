// Small owners for the Windows resources the library holds, and the UTF-8
// conversions at its boundary.
#pragma once
#include <windows.h>

#include "runtime/Handles.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace audiolib::win {

// The program's own owners serve the library too.
using UniqueHandle = rt::UniqueKernelHandle;
using UniqueFile = rt::UniqueFile;
using UniqueFind = rt::UniqueFind;
template <class T> using ComPtr = rt::ComPtr<T>;

// CoInitializeEx for the scope; a thread already in another apartment keeps it.
class ComScope {
  public:
    ComScope() noexcept : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT hr_;
};

// Memory from CoTaskMemAlloc (mix formats, device ids).
template <class T> class CoTaskPtr {
  public:
    CoTaskPtr() = default;
    CoTaskPtr(const CoTaskPtr&) = delete;
    CoTaskPtr& operator=(const CoTaskPtr&) = delete;
    ~CoTaskPtr() { CoTaskMemFree(p_); }
    T* get() const noexcept { return p_; }
    T** put() noexcept {
        CoTaskMemFree(p_);
        p_ = nullptr;
        return &p_;
    }

  private:
    T* p_ = nullptr;
};

// An event paired with a flag. The flag is read without asking the system,
// which under Wine a wait on the event does (a request to the Wine server,
// answered late on a busy machine); the event serves the threads that block.
// Each raise sets both, so a thread that finds the event set but the flag
// already taken knows the signal was handled and can pass over it.
class Signal {
  public:
    explicit Signal(bool manualReset) noexcept : event_(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    bool valid() const noexcept { return bool(event_); }
    HANDLE event() const noexcept { return event_.get(); }
    void raise() noexcept {
        raised_.store(true);
        SetEvent(event_.get());
    }
    // Whether it was raised since the last take.
    bool take() noexcept { return raised_.exchange(false); }
    bool raised() const noexcept { return raised_.load(); }

  private:
    UniqueHandle event_;
    std::atomic<bool> raised_{false};
};

// A thread of the library's own. It holds a reference on the library's
// module for as long as it runs and lets it go as it ends
// (FreeLibraryAndExitThread): a program that unloads the library while one of
// these is still at work (a SoundFont being read, an output kept for a quick
// re-Init) leaves the code mapped until the thread is done, instead of the
// thread running on into unmapped pages. Joinable like std::thread; one that
// is neither joined nor detached is detached when its owner goes.
class LibraryThread {
  public:
    LibraryThread() noexcept = default;
    // Starts `body`; !joinable() when no thread could be made.
    explicit LibraryThread(std::function<void()> body) noexcept;
    LibraryThread(LibraryThread&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    LibraryThread& operator=(LibraryThread&& o) noexcept {
        if (this != &o) {
            detach();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;
    ~LibraryThread() { detach(); }

    [[nodiscard]] bool joinable() const noexcept { return handle_ != nullptr; }
    // Waits for the thread to end. Never from the thread itself.
    void join() noexcept;
    void detach() noexcept;

  private:
    HANDLE handle_ = nullptr;
};

// Starts `body` on `thread` and waits until the body calls the `ready` it is given: true then. False, and
// `thread` ended or not made, when no thread could be made or the body ended (returned or threw) before
// it was ready, so that a thread that cannot start is an error for the caller, never a wait without end.
bool startAndAwait(LibraryThread& thread, std::function<void(const std::function<void()>& ready)> body) noexcept;

// How many library threads run now (started and not yet ended).
long runningLibraryThreads() noexcept;

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

inline int64_t ticksNow() noexcept {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

inline double ticksPerSecond() noexcept {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
}

} // namespace audiolib::win
