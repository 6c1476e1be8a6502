// Move-only owners for the Win32 handles the program creates; each knows its
// own release call, so a DC can never be freed with the wrong function.
#pragma once

#include <windows.h>

#include <utility>

namespace rt {

// Each Traits supplies invalid(), the empty value that is never passed to close(), and close(),
// the release call for that kind of handle.
template <typename Handle, typename Traits>
class UniqueHandle {
  public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle h) noexcept : handle_(h) {}
    // The moved-from object is left holding Traits::invalid(), so its destructor releases nothing
    // and the handle is closed only once.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::invalid())) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // reset closes the handle held here before taking over the other's.
        if (this != &other) reset(std::exchange(other.handle_, Traits::invalid()));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    [[nodiscard]] Handle get() const noexcept { return handle_; }
    [[nodiscard]] explicit operator bool() const noexcept { return handle_ != Traits::invalid(); }
    // Hands the handle out without closing it; from then on the caller must release it.
    Handle release() noexcept { return std::exchange(handle_, Traits::invalid()); }
    // Closes the current handle only when it is not the invalid value, then stores h; calling it
    // with no argument leaves the object empty.
    void reset(Handle h = Traits::invalid()) noexcept {
        if (handle_ != Traits::invalid()) Traits::close(handle_);
        handle_ = h;
    }

  private:
    // Starts empty, so a default-constructed owner releases nothing.
    Handle handle_ = Traits::invalid();
};

struct WindowTraits {
    static HWND invalid() noexcept { return nullptr; }
    static void close(HWND h) noexcept { DestroyWindow(h); }
};
struct GdiObjectTraits {
    static HGDIOBJ invalid() noexcept { return nullptr; }
    static void close(HGDIOBJ h) noexcept { DeleteObject(h); }
};
struct FontTraits {
    static HFONT invalid() noexcept { return nullptr; }
    static void close(HFONT h) noexcept { DeleteObject(h); }
};
struct MemoryDcTraits {
    static HDC invalid() noexcept { return nullptr; }
    static void close(HDC h) noexcept { DeleteDC(h); }
};
struct IconTraits {
    static HICON invalid() noexcept { return nullptr; }
    static void close(HICON h) noexcept { DestroyIcon(h); }
};
struct MenuTraits {
    static HMENU invalid() noexcept { return nullptr; }
    static void close(HMENU h) noexcept { DestroyMenu(h); }
};
struct ModuleTraits {
    static HMODULE invalid() noexcept { return nullptr; }
    static void close(HMODULE h) noexcept { FreeLibrary(h); }
};
struct KernelHandleTraits {
    static HANDLE invalid() noexcept { return nullptr; }
    static void close(HANDLE h) noexcept { CloseHandle(h); }
};
// CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null, so that value counts as
// empty here.
struct FileHandleTraits {
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) noexcept { CloseHandle(h); }
};
// FindFirstFileW also fails with INVALID_HANDLE_VALUE, and its handle is closed with FindClose,
// not CloseHandle.
struct FindHandleTraits {
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) noexcept { FindClose(h); }
};

struct MappedViewTraits {
    static const void* invalid() noexcept { return nullptr; }
    static void close(const void* h) noexcept { UnmapViewOfFile(h); }
};

using UniqueWindow = UniqueHandle<HWND, WindowTraits>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, GdiObjectTraits>;
using UniqueFont = UniqueHandle<HFONT, FontTraits>;
using UniqueMemoryDc = UniqueHandle<HDC, MemoryDcTraits>;
using UniqueIcon = UniqueHandle<HICON, IconTraits>;
using UniqueMenu = UniqueHandle<HMENU, MenuTraits>;
using UniqueModule = UniqueHandle<HMODULE, ModuleTraits>;
using UniqueKernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
using UniqueFile = UniqueHandle<HANDLE, FileHandleTraits>;
using UniqueFind = UniqueHandle<HANDLE, FindHandleTraits>;
using UniqueMappedView = UniqueHandle<const void*, MappedViewTraits>;

// GetDC/ReleaseDC need the window as well as the DC.
class WindowDc {
  public:
    // GetDC can return null, in which case the destructor skips ReleaseDC. The class neither
    // copies nor moves, so the DC is released in the scope that obtained it.
    explicit WindowDc(HWND hwnd) noexcept : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    [[nodiscard]] HDC get() const noexcept { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
};

class PaintDc {
  public:
    // Brackets a paint with BeginPaint and EndPaint; paint() exposes the PAINTSTRUCT that
    // BeginPaint filled in.
    explicit PaintDc(HWND hwnd) noexcept : hwnd_(hwnd) { BeginPaint(hwnd_, &ps_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    ~PaintDc() { EndPaint(hwnd_, &ps_); }
    [[nodiscard]] HDC get() const noexcept { return ps_.hdc; }
    [[nodiscard]] const PAINTSTRUCT& paint() const noexcept { return ps_; }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
};

// Selects an object into a DC and puts the previous one back.
class SelectGuard {
  public:
    // SelectObject returns the object it replaced, or null when it fails, and the destructor
    // restores only a non-null one. Guards in one scope are destroyed in reverse order, so the DC
    // ends up with its first object again.
    SelectGuard(HDC dc, HGDIOBJ obj) noexcept : dc_(dc), old_(SelectObject(dc, obj)) {}
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;
    ~SelectGuard() {
        if (old_) SelectObject(dc_, old_);
    }

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// COM interface pointer released on destruction.
template <typename T>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    explicit ComPtr(T* p) noexcept : p_(p) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Releases the interface held here before taking the other's.
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }
    // p_ is cleared before Release is called, so this object never holds a pointer that has
    // already been released.
    void reset() noexcept {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    [[nodiscard]] T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    // Releases any held interface first so the old reference is not lost; the creating call then
    // writes a new pointer whose reference this object owns.
    T** put() noexcept {
        reset();
        return &p_;
    }
    // For the void** out-parameters of CoCreateInstance, Activate and GetService.
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }
    [[nodiscard]] explicit operator bool() const noexcept { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

} // namespace rt
