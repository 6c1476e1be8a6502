// Loads skin pictures from files on worker threads, so that the window thread
// goes on answering clicks while a large picture is read, decoded, averaged
// and prepared. Every worker is joined on the window thread: when its result
// is delivered, when a later load supersedes it, and at the latest in stop(),
// which the engine calls before it shuts GDI+ down, so that no thread and no
// picture outlives the drawing layer.
#pragma once

#include "runtime/Handles.h"
#include "skin/ControlRecords.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace skin {

// What a worker makes of one picture file.
struct LoadedPicture {
    Picture picture;     // prepared for its mode; null when the file holds no picture the engine takes
    COLORREF colour = 0; // the background colour it was prepared with
};

class PictureLoader {
  public:
    // Runs on the worker; asked now and then whether to give up.
    using Work = std::function<LoadedPicture(const std::atomic<bool>& cancelled)>;
    // Runs on the window thread with the result.
    using Done = std::function<void(LoadedPicture)>;

    PictureLoader() = default;
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;
    ~PictureLoader() { stop(); }

    // Starts `work` on a thread of its own (call on the window thread, which must run a message loop); `done`
    // gets its result unless cancel() or a later start() comes first. Answers false when no thread could start.
    bool start(Work work, Done done);
    // Drops every load not yet delivered: its worker is told to give up and is joined once it has.
    void cancel();
    // Cancels, waits for every worker and frees what they made.
    void stop();
    // True until every load started has finished and been collected (a cancelled one included).
    [[nodiscard]] bool busy() const { return !jobs_.empty(); }

  private:
    struct Job {
        std::thread thread;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        LoadedPicture result;
        Done done;
    };
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // On the window thread: joins the workers that have finished and delivers the current result.
    void collect();

    std::vector<std::unique_ptr<Job>> jobs_;
    rt::UniqueWindow window_; // message-only: the workers post to it when they finish
};

} // namespace skin
