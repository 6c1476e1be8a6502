// The main window as a target for files dragged from a file manager: an OLE drop target, so the
// dragging program's picture of the files and the copy cursor show over the window, and the drop
// itself arrives with the files' paths and the screen point they were let go at.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

struct DroppedFiles {
    std::vector<std::wstring> paths;
    POINT screenPoint{};
};

class FileDropTarget {
  public:
    // The drop itself, on the window's thread. Every drag that carries files is taken (the copy cursor
    // shows): what cannot be bound is said after the drop. A drag of anything else (text, a link) shows
    // the no-drop cursor.
    using Dropped = std::function<void(const DroppedFiles& drop)>;

    // Registers the window as a drop target; the thread must have OLE initialised. Nothing happens on a
    // system that refuses: files are then bound through the file dialog only.
    FileDropTarget(HWND window, Dropped dropped);
    // Revokes the registration (before the window goes).
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    [[nodiscard]] bool registered() const { return registered_; }

  private:
    class Target;
    HWND window_;
    Target* target_ = nullptr; // a COM object: released, not deleted
    bool registered_ = false;
};

// The paths of a DROPFILES block (wide or ANSI), as CF_HDROP and WM_DROPFILES carry them; empty for a
// block that is not one.
std::vector<std::wstring> dropFilesPaths(const void* block, size_t size);

} // namespace ui
