/*
 * Reads RCDATA resources and the executable's path through the running module. The path is fetched
 * once and cached, and the folder is cut from it at the last backslash.
 */
#include "runtime/Resources.h"

#include <windows.h>

namespace rt {

std::span<const std::byte> resourceBytes(const wchar_t* name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return {};
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const std::byte*>(data), SizeofResource(module, info)};
}

const std::wstring& executablePath() {
    // The executable does not move while it runs; settings paths are built ten times a second.
    static const std::wstring path = [] {
        // A result equal to the buffer size means the path was truncated, so the buffer doubles
        // until the path fits. A result of zero caches an empty path.
        std::wstring p(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, p.data(), static_cast<DWORD>(p.size()));
            if (n == 0) return std::wstring();
            if (n < p.size()) {
                p.resize(n);
                return p;
            }
            p.resize(p.size() * 2);
        }
    }();
    return path;
}

std::wstring executableFolder() {
    std::wstring path = executablePath();
    // C:\a\b.exe gives C:\a; a path with no backslash gives an empty folder.
    path.resize(path.find_last_of(L'\\') == std::wstring::npos ? 0 : path.find_last_of(L'\\'));
    return path;
}

} // namespace rt
