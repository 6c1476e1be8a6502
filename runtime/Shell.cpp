/*
 * Reaches three shell32 functions by name with GetProcAddress on a library loaded by the first
 * call. Each function pointer is looked up once into a function-local static. Every wrapper
 * returns its failure value when the library or the export is missing.
 */
#include "runtime/Shell.h"

#include <shellapi.h>
#include <shlobj.h>

namespace rt {
namespace {

// Once loaded it stays for the life of the process, as a library linked in would.
HMODULE shellLibrary() {
    static const HMODULE module = LoadLibraryW(L"shell32.dll");
    return module;
}

template <typename Fn>
Fn shellFunction(const char* name) {
    HMODULE module = shellLibrary();
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

HRESULT shellFolderPath(int csidl, wchar_t (&path)[MAX_PATH]) noexcept {
    using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    static const Fn fn = shellFunction<Fn>("SHGetFolderPathW");
    // SHGFP_TYPE_CURRENT asks for the folder's current location rather than its default one.
    return fn ? fn(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) : E_FAIL;
}

void shellChangeNotify(LONG event, UINT flags) noexcept {
    using Fn = void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID);
    static const Fn fn = shellFunction<Fn>("SHChangeNotify");
    if (fn) fn(event, flags, nullptr, nullptr);
}

bool shellExecute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* directory, int show) noexcept {
    using Fn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    static const Fn fn = shellFunction<Fn>("ShellExecuteW");
    // Above 32 is success.
    return fn && reinterpret_cast<INT_PTR>(fn(owner, verb, file, nullptr, directory, show)) > 32;
}

} // namespace rt
