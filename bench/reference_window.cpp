// The yardstick that isolates our own start-up work: the main window with
// every one of its child controls, made by the same form runtime from the
// same layout, and nothing else (no settings, no audio, no skin). It marks the
// same phases as the program where it has them, so that each of the program's
// phases can be set against the same step here.
#include "maint/StartupTrace.h"
#include "runtime/Form.h"
#include "ui/MainWindowLayout.h"

#include <commctrl.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    maint::markStartup(L"main");
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                             ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    maint::markStartup(L"globals");
    rt::Form window;
    if (!window.load(ui::mainWindowLayout(), {[](rt::Form&) { maint::markStartup(L"controls"); }, nullptr, nullptr}))
        return 1;
    maint::markStartup(L"shown");
    RedrawWindow(window.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    maint::finishStartupTrace(L"painted");
    return rt::Form::runMessageLoop();
}
