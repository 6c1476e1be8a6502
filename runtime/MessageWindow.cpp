#include "runtime/MessageWindow.h"

namespace rt {

UniqueWindow messageWindow(const wchar_t* className, WNDPROC proc, void* owner) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    // A second registration of the name fails harmlessly; the class stays as the first made it.
    RegisterClassExW(&wc);
    UniqueWindow window(
        CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr));
    if (window) {
        // The owner first: the procedure finds it from its first message on.
        SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        SetWindowLongPtrW(window.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    }
    return window;
}

} // namespace rt
