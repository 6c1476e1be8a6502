#include "draw/GdiplusRuntime.h"

#include "draw/Drawing.h"

#include <windows.h>

#include <cstdio>

namespace draw {
namespace {

struct StartupInput {
    UINT32 gdiplusVersion;
    void* debugEventCallback;
    BOOL suppressBackgroundThread;
    BOOL suppressExternalCodecs;
};

using StartupFn = int(WINAPI*)(ULONG_PTR*, const StartupInput*, void*);
using ShutdownFn = void(WINAPI*)(ULONG_PTR);

template <typename Fn>
Fn function(const char* name) {
    // The same module the flat functions are bound from; it stays loaded for the process's life.
    HMODULE m = GetModuleHandleW(L"gdiplus.dll");
    if (!m) m = LoadLibraryW(L"gdiplus.dll");
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

} // namespace

uintptr_t startGdiplus() {
    auto startup = function<StartupFn>("GdiplusStartup");
    if (!startup) return 0;
    const StartupInput input{1, nullptr, FALSE, FALSE};
    ULONG_PTR token = 0;
    return startup(&token, &input, nullptr) == 0 ? token : 0;
}

void shutdownGdiplus(uintptr_t token) {
    if (!token) return;
    // Objects deleted after this point would be deleted in a GDI+ that is gone: a crash on Windows.
    if (const long left = liveObjects())
        std::fprintf(stderr, "GDI+ shut down with %ld of its objects still alive\n", left);
    if (const long misordered = imagesDisposedUnderGraphics())
        std::fprintf(stderr, "GDI+: %ld images were disposed while a Graphics drew on them\n", misordered);
    if (auto shutdown = function<ShutdownFn>("GdiplusShutdown")) shutdown(token);
}

} // namespace draw
