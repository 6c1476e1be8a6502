/*
 * Runs the library's own threads, each holding a module reference until its last instruction, and
 * keeps count of how many are alive. ThreadStart carries the body and the module handle from the
 * constructor to threadEntry, which owns and frees it. startAndAwait adds a handshake that tells
 * the starter whether a thread got ready or ended first. The file also converts strings between
 * UTF-8 and UTF-16.
 */
#include "WinUtil.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>

namespace audiolib::win {
namespace {

// Counts each thread from just before CreateThread until its body and ThreadStart are destroyed.
std::atomic<long> running{0};

struct ThreadStart {
    std::function<void()> body;
    HMODULE module;
};

DWORD WINAPI threadEntry(void* param) {
    HMODULE module = nullptr;
    {
        // The ThreadStart is destroyed when this block closes, so the body and its captures are
        // gone before the count drops and the module reference is released.
        std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
        module = start->module;
        try {
            start->body();
        } catch (...) {
            // Nothing may unwind out of a thread; what it was doing is abandoned.
        }
    }
    running.fetch_sub(1);
    // The last code of ours this thread runs: the module may go with the reference.
    FreeLibraryAndExitThread(module, 0);
}

} // namespace

LibraryThread::LibraryThread(std::function<void()> body) noexcept {
    HMODULE module = nullptr;
    // Counts a reference: the module cannot be unmapped under the thread.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&threadEntry),
                            &module))
        return;
    ThreadStart* start = nullptr;
    try {
        // If this allocation fails, the reference just taken is released and the object stays
        // unjoinable.
        start = new ThreadStart{std::move(body), module};
    } catch (...) {
        FreeLibrary(module);
        return;
    }
    running.fetch_add(1);
    handle_ = CreateThread(nullptr, 0, threadEntry, start, 0, nullptr);
    // threadEntry never runs for a thread that was not made, so the count and the ThreadStart are
    // undone here.
    if (!handle_) {
        running.fetch_sub(1);
        delete start;
        // The caller's own reference keeps the module: this one can go here.
        FreeLibrary(module);
    }
}

void LibraryThread::join() noexcept {
    if (!handle_) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(std::exchange(handle_, nullptr));
}

void LibraryThread::detach() noexcept {
    if (handle_) CloseHandle(std::exchange(handle_, nullptr));
}

bool startAndAwait(LibraryThread& thread, std::function<void(const std::function<void()>& ready)> body) noexcept {
    struct Handshake {
        std::mutex lock;
        std::condition_variable changed;
        bool over = false;
        bool ready = false;
    };
    // Shared by the starter and the thread because either may leave last; a body keeps running
    // long after it calls ready.
    std::shared_ptr<Handshake> shake;
    try {
        shake = std::make_shared<Handshake>();
    } catch (...) {
        return false;
    }
    thread = LibraryThread([shake, body = std::move(body)] {
        // Whichever way the body leaves, returning or throwing, the starter is told.
        struct Over {
            Handshake& shake;
            ~Over() {
                std::lock_guard guard(shake.lock);
                shake.over = true;
                shake.changed.notify_all();
            }
        } over{*shake};
        // The ready callback sets its flag under the lock, so the starter cannot miss the notify
        // between its check and its wait.
        body([&shake = *shake] {
            std::lock_guard guard(shake.lock);
            shake.ready = true;
            shake.changed.notify_all();
        });
    });
    if (!thread.joinable()) return false;
    bool ready = false;
    {
        std::unique_lock guard(shake->lock);
        // The starter wakes on ready, or on over when the body left without calling ready.
        shake->changed.wait(guard, [&] { return shake->ready || shake->over; });
        ready = shake->ready;
    }
    // A body that ended before it was ready is joined, so the thread is already finished whenever
    // false is returned.
    if (!ready) thread.join();
    return ready;
}

long runningLibraryThreads() noexcept {
    return running.load();
}

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    // A failed size query gives n of 0 and so an empty string, and the conversion is skipped.
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace audiolib::win
