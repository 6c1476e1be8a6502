/*
 * Turns CF_HDROP DROPFILES blocks into paths and makes a window a COM drop target for files.
 * DragEnter reads the paths once and caches them; DragOver, which gets no data object, uses that
 * cache to choose the copy or no-drop effect; DragLeave clears it. Drop reads the paths afresh,
 * reports the effect to the drag-image helper, and only then calls the Dropped callback.
 * FileDropTarget holds the creator's reference to the Target, registers it with RegisterDragDrop,
 * and in its destructor revokes and releases.
 */
#include "ui/FileDropTarget.h"

#include <ole2.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace ui {

std::vector<std::wstring> dropFilesPaths(const void* block, size_t size) {
    std::vector<std::wstring> paths;
    // A null block, or one smaller than the header, gives no paths.
    if (!block || size < sizeof(DROPFILES)) return paths;
    DROPFILES header;
    std::memcpy(&header, block, sizeof header);
    // pFiles is the offset from the block's start to the list; it must lie past the header and
    // inside the block, so an offset of 100000 in a small block gives nothing.
    if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= size) return paths;
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (header.fWide) {
        // An odd trailing byte is dropped: 25 bytes after the offset, with a 2-byte wchar_t, give
        // 12 units.
        const size_t units = (size - header.pFiles) / sizeof(wchar_t);
        std::wstring all(units, L'\0');
        std::memcpy(all.data(), bytes + header.pFiles, units * sizeof(wchar_t));
        // Names separated by one null, the list ended by two; a block cut short ends where it stops.
        for (size_t at = 0; at < all.size() && all[at] != L'\0';) {
            // find gives npos when a name has no terminator; min clips it to the end, and at then
            // passes the size, which ends the loop.
            const size_t end = std::min(all.find(L'\0', at), all.size());
            paths.emplace_back(all.substr(at, end - at));
            at = end + 1;
        }
    } else {
        const char* text = reinterpret_cast<const char*>(bytes + header.pFiles);
        const size_t length = size - header.pFiles;
        // Each ANSI name is converted with the system ANSI code page; its length is passed
        // explicitly, so no terminator is needed.
        for (size_t at = 0; at < length && text[at] != '\0';) {
            size_t end = at;
            while (end < length && text[end] != '\0') ++end;
            const int count = static_cast<int>(end - at);
            // The first call measures the wide length and the second writes into a string of that
            // size.
            const int wide = MultiByteToWideChar(CP_ACP, 0, text + at, count, nullptr, 0);
            std::wstring path(static_cast<size_t>(wide), L'\0');
            MultiByteToWideChar(CP_ACP, 0, text + at, count, path.data(), wide);
            paths.push_back(std::move(path));
            at = end + 1;
        }
    }
    return paths;
}

namespace {

std::vector<std::wstring> pathsOf(IDataObject* data) {
    // Asks for CF_HDROP in global memory, for all items (-1).
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&format, &medium))) return {};
    std::vector<std::wstring> paths;
    // Any other medium gives no paths, but it is still released below.
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (const void* block = GlobalLock(medium.hGlobal)) {
            paths = dropFilesPaths(block, GlobalSize(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    return paths;
}

POINT pointOf(POINTL p) { return POINT{p.x, p.y}; }

} // namespace

class FileDropTarget::Target final : public IDropTarget {
  public:
    // Without the helper the drag still works, only without the picture.
    Target(HWND window, Dropped dropped) : window_(window), dropped_(std::move(dropped)) {
        // The dragging program's picture follows the pointer over our window too, where the system has it.
        if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                    reinterpret_cast<void**>(&helper_))))
            helper_ = nullptr;
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the creator's reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        // The destructor is private, so only the last Release deletes the object.
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        if (!effect) return E_INVALIDARG;
        // Cached here because DragOver is given no data object to read.
        paths_ = pathsOf(data);
        *effect = effectFor(*effect);
        if (helper_) {
            POINT p = pointOf(point);
            helper_->DragEnter(window_, data, &p, *effect);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
        if (!effect) return E_INVALIDARG;
        *effect = effectFor(*effect);
        if (helper_) {
            POINT p = pointOf(point);
            helper_->DragOver(&p, *effect);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        paths_.clear();
        if (helper_) helper_->DragLeave();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        if (!effect) return E_INVALIDARG;
        DroppedFiles drop{pathsOf(data), pointOf(point)};
        paths_.clear();
        *effect = drop.paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        if (helper_) {
            POINT p = drop.screenPoint;
            helper_->Drop(data, &p, *effect);
        }
        // The files are bound after the dragging program is let go of: nothing it waits for runs here.
        if (!drop.paths.empty() && dropped_) {
            try {
                dropped_(drop);
            } catch (...) {
                // A drop that could not be taken leaves the board as it was; no exception reaches OLE.
            }
        }
        return S_OK;
    }

  private:
    ~Target() {
        if (helper_) helper_->Release();
    }

    DWORD effectFor(DWORD allowed) const {
        // Copy also needs the source's permission: a drag that allows only DROPEFFECT_MOVE gets
        // DROPEFFECT_NONE even when it carries files.
        return !paths_.empty() && (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

    HWND window_;
    Dropped dropped_;
    IDropTargetHelper* helper_ = nullptr;
    std::vector<std::wstring> paths_; // of the drag over the window now: none when it carries no files
    std::atomic<ULONG> references_{1};
};

FileDropTarget::FileDropTarget(HWND window, Dropped dropped) : window_(window) {
    target_ = new Target(window, std::move(dropped));
    // False for a null window or a refused registration; the destructor then only releases the
    // Target.
    registered_ = window && SUCCEEDED(RegisterDragDrop(window, target_));
}

FileDropTarget::~FileDropTarget() {
    // Revoking is skipped once the window is gone.
    if (registered_ && IsWindow(window_)) RevokeDragDrop(window_);
    target_->Release();
}

} // namespace ui
