/*
 * Shows a tracking balloon tooltip at a screen point and hides it again from a timer. Each Balloon
 * keeps one tooltip window, reused while it is still alive and has the same owner, and recreated
 * otherwise. show adds the single tool only when it creates the window and afterwards just
 * replaces its text; it then positions and activates the balloon and arms the hide timer. hide
 * runs as a plain timer callback with no Balloon, so it rebuilds the tool description from the
 * tooltip's owner window.
 */
#include "ui/Balloon.h"

#include "runtime/ToolInfo.h"

#include <commctrl.h>

#include <string>

namespace ui {

namespace {

constexpr UINT_PTR kToolId = 1;
constexpr UINT_PTR kHideTimer = 1;

// Every message to the tooltip must name the same hwnd and uId pair, so that it addresses the tool
// added when the window was created.
TOOLINFOW toolOf(HWND owner) {
    TOOLINFOW info{};
    info.cbSize = rt::kToolInfoSize;
    info.hwnd = owner;
    info.uId = kToolId;
    return info;
}

} // namespace

Balloon::~Balloon() {
    // A tooltip goes with its owner; one still alive is destroyed here.
    if (window_ && !IsWindow(window_.get())) (void)window_.release();
}

void Balloon::show(HWND owner, POINT screenPoint, std::wstring_view text, UINT milliseconds) {
    if (!owner || text.empty()) return;
    // A window that no longer exists is released rather than reset, so the handle is not destroyed
    // a second time; a live one with another owner is destroyed so the new tooltip belongs to the
    // new owner.
    if (window_ && (!IsWindow(window_.get()) || owner_ != owner)) {
        if (!IsWindow(window_.get())) (void)window_.release();
        window_.reset();
    }
    // Gives lpszText a writable, null-terminated buffer, which the view cannot.
    std::wstring copy(text);
    if (!window_) {
        owner_ = owner;
        window_.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_NOPREFIX | TTS_BALLOON,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                      GetModuleHandleW(nullptr), nullptr));
        if (!window_) return;
        TOOLINFOW info = toolOf(owner);
        info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        info.lpszText = copy.data();
        SendMessageW(window_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        // Two lines when a drop left out two kinds of files.
        SendMessageW(window_.get(), TTM_SETMAXTIPWIDTH, 0, 400);
    } else {
        TOOLINFOW info = toolOf(owner);
        info.lpszText = copy.data();
        SendMessageW(window_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    TOOLINFOW info = toolOf(owner);
    SendMessageW(window_.get(), TTM_TRACKPOSITION, 0, MAKELPARAM(screenPoint.x, screenPoint.y));
    SendMessageW(window_.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    // SetTimer with the same id on the same window replaces the running timer, so a second show
    // restarts the countdown.
    SetTimer(window_.get(), kHideTimer, milliseconds, hide);
}

void CALLBACK Balloon::hide(HWND tooltip, UINT, UINT_PTR, DWORD) {
    KillTimer(tooltip, kHideTimer);
    // The tooltip was created with the owner as its parent, so the popup's owner is the hwnd the
    // tool was added with.
    TOOLINFOW info = toolOf(GetWindow(tooltip, GW_OWNER));
    SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

} // namespace ui
