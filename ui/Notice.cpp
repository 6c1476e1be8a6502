/*
 * Wraps a tracking balloon tooltip that is created on the first show and recreated when the owner
 * changes. show sets the text, the title and the screen position, activates tracking and starts a
 * hide timer on the tooltip's own window. subclassProc hides the balloon on that timer or on a
 * click. tool() builds the owner-and-id identity that every tooltip message needs, so owner_ must
 * be the owner the tool was added with.
 */
#include "ui/Notice.h"

#include <commctrl.h>

#include <string>

namespace ui {
namespace {

constexpr UINT_PTR kToolId = 1;
constexpr UINT_PTR kHideTimer = 0x4E4F; // on the balloon's own window, beside the tooltip's timers
constexpr UINT_PTR kSubclassId = 1;

} // namespace

// The subclass is removed before DestroyWindow, so subclassProc never runs on a Notice that is
// being destroyed.
Notice::~Notice() {
    // The balloon is destroyed with its owner when that goes first.
    if (window_ && IsWindow(window_)) {
        RemoveWindowSubclass(window_, subclassProc, kSubclassId);
        DestroyWindow(window_);
    }
}

TTTOOLINFOW Notice::tool() const {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // Tracking with absolute placement puts the balloon exactly at the point given to
    // TTM_TRACKPOSITION.
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = owner_;
    info.uId = kToolId;
    return info;
}

void Notice::show(HWND owner, POINT at, std::wstring_view title, std::wstring_view text) {
    // The tool is keyed on its owner and the window is owned by it, so a new owner needs a new
    // balloon.
    if (window_ && owner != owner_) {
        RemoveWindowSubclass(window_, subclassProc, kSubclassId);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    // owner_ must be set before tool() is called below.
    owner_ = owner;
    if (!window_) {
        window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        if (!window_) return;
        // this is stored in the subclass, which is why copying is deleted.
        SetWindowSubclass(window_, subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
        // A maximum width of 320 makes long text wrap onto several lines.
        SendMessageW(window_, TTM_SETMAXTIPWIDTH, 0, 320);
        TTTOOLINFOW info = tool();
        // The tool is added with empty text; the real text follows below.
        info.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    // The string_views are copied into strings to get null-terminated text.
    const std::wstring body(text), heading(title);
    TTTOOLINFOW info = tool();
    info.lpszText = const_cast<wchar_t*>(body.c_str());
    SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    // A note without a heading (what a drop left out) shows no warning icon either.
    SendMessageW(window_, TTM_SETTITLEW, heading.empty() ? TTI_NONE : TTI_WARNING,
                 reinterpret_cast<LPARAM>(heading.c_str()));
    SendMessageW(window_, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(window_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    shown_ = true;
    // Setting the same timer id again replaces the old timer, so every show restarts the full
    // kShownMs, 10 seconds.
    SetTimer(window_, kHideTimer, kShownMs, nullptr);
}

void Notice::hide() {
    // Calling hide twice, or before any show, does nothing.
    if (!window_ || !shown_) return;
    KillTimer(window_, kHideTimer);
    TTTOOLINFOW info = tool();
    SendMessageW(window_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    shown_ = false;
}

LRESULT CALLBACK Notice::subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto* notice = reinterpret_cast<Notice*>(self);
    // A click hides the balloon and is still passed on; the hide timer is consumed here.
    if ((msg == WM_TIMER && wParam == kHideTimer) || msg == WM_LBUTTONDOWN) {
        notice->hide();
        if (msg == WM_TIMER) return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

} // namespace ui
