#include "skin/PictureLoader.h"

#include <objbase.h>

#include <utility>

namespace skin {
namespace {

constexpr UINT kFinished = WM_APP + 0x21;
constexpr wchar_t kWindowClass[] = L"SoundBoardPictureLoader";

} // namespace

LRESULT CALLBACK PictureLoader::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kFinished) {
        // No exception may cross into the system's dispatch.
        try {
            if (auto* loader = reinterpret_cast<PictureLoader*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
                loader->collect();
        } catch (...) {
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool PictureLoader::start(Work work, Done done) {
    cancel();
    if (!window_) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        RegisterClassExW(&wc); // fails harmlessly when a second loader registers it again
        window_.reset(CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                      nullptr));
        if (!window_) return false;
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    jobs_.reserve(jobs_.size() + 1); // so that keeping the job cannot fail once its thread runs
    auto job = std::make_unique<Job>();
    job->done = std::move(done);
    Job* j = job.get();
    HWND notify = window_.get();
    try {
        job->thread = std::thread([j, notify, work = std::move(work)] {
            // Below the window thread, which must answer the next click at once whatever the decoder costs.
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
            // GDI+ may open its decoders through COM.
            const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            try {
                j->result = work(j->cancelled);
            } catch (...) {
                j->result = {};
            }
            if (SUCCEEDED(com)) CoUninitialize();
            j->finished.store(true, std::memory_order_release);
            PostMessageW(notify, kFinished, 0, 0);
        });
    } catch (...) {
        return false;
    }
    jobs_.push_back(std::move(job));
    return true;
}

void PictureLoader::cancel() {
    for (const auto& job : jobs_) job->cancelled.store(true);
}

void PictureLoader::collect() {
    Done done;
    LoadedPicture result;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        Job& job = **it;
        if (!job.finished.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        job.thread.join(); // it has finished its work; only its last steps remain
        if (!job.cancelled.load()) {
            done = std::move(job.done);
            result = std::move(job.result);
        }
        it = jobs_.erase(it); // a cancelled job's picture goes here, on the window thread
    }
    // Last: the handler may start another load.
    if (done) done(std::move(result));
}

void PictureLoader::stop() {
    cancel();
    for (const auto& job : jobs_)
        if (job->thread.joinable()) job->thread.join();
    jobs_.clear();
    window_.reset();
}

} // namespace skin
