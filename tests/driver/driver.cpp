// sbdriver COMMAND ARGS... ; prints JSON lines on stdout, UTF-8.
//   windows                       every visible top-level window: caption, class, rect, pid
//   wait CAPTION [ms]             waits for a top-level window with this caption; prints it
//   gone CAPTION [ms]             waits until no such window exists
//   controls CAPTION              every descendant control: class, text, rect in the window's client coordinates,
//                                 and its state (check, slider position, list entries, tab header rects)
//   dialog [ms]                   waits for a message box (#32770); prints its title and texts
//   press CAPTION BUTTON          clicks a button of a dialog by its text, or by its id as #N (BM_CLICK)
//   close CAPTION                 asks the window to close (WM_CLOSE)
//   click-buttons CAPTION N TEXT...  N clicks (BM_CLICK) over the window's buttons with these texts, in turn
//   counts PID                    GDI, USER and kernel handle counts of a process
//   move CAPTION X Y              moves the window's top-left corner to screen X, Y (size and Z-order kept)
//   thread CAPTION                the id of the thread that owns the window
//   memory PID                    working set and peak working set of a process, in bytes
//   record FILE ARG...            appends the arguments, one line, UTF-8, to FILE (a stand-in URL handler)
//   pad                           a full-screen window under the others, caption "sbdriver pad", until closed:
//                                 the pointer over it reaches Wine, and clicking it takes the activation
//   link FILE                     target and show command of a shell link
//   hotkey CAPTION [VK FLAGS]     the hotkey field (msctls_hotkey32) of the window: its combination, place (client
//                                 and screen) and styles; with VK and FLAGS first sets it (HKM_SETHOTKEY)
//   settext CAPTION #ID TEXT      sets the text of the window's descendant control with this id (WM_SETTEXT)
//   post CAPTION MSG WPARAM LPARAM  posts a message (numbers in decimal) to the top-level window
//   dpichanged CAPTION DPI L T R B [COUNT]  sends the window WM_DPICHANGED as a move to a monitor of that DPI
//                                 does, with the rectangle it suggests (COUNT times in a row, as a quick series of
//                                 monitor changes); prints the window's rectangle afterwards. The rectangle is
//                                 written at the same address in the window's process and in the driver's, so
//                                 that it is found whether Wine hands the pointer on or copies what it points to.
//   tools CAPTION                 every tool of the tooltip controls owned by the window: the tool's window
//                                 handle (TTF_IDISHWND tools) and its text, read from the tooltip control itself
//   version FILE                  the file's version resource (GetFileVersionInfo): the fixed file and product
//                                 versions, its translations, and the strings of its first translation
//   startclose EXE CAPTION RUNS MAXMS SEED  starts the program RUNS times in turn, each time asking its window
//                                 to close (WM_CLOSE) at a random moment up to MAXMS after the start (the first run
//                                 at once; as soon as the window exists when it is not there yet), and waits for
//                                 it to end; prints each run's delay, when the window was found and the exit code.
//                                 The program inherits the driver's output, so what Wine prints about it shows.
//   regset KEY NAME TYPE VALUE... sets a registry value (KEY from HKCU\ or HKCR\ or HKLM\; NAME "" for the
//                                 default; TYPE sz, expand_sz or multi_sz, whose strings are the VALUEs in turn)
//   regdel KEY [NAME]             deletes a value (with NAME) or a key and all beneath it; one that is not there
//                                 is not an error. Both stand in for reg.exe, which Wine starts through a second
//                                 program (start.exe): a test sets the prefix up for each program it starts.
//   serve                         runs commands read from standard input, one a line: the arguments in UTF-8,
//                                 separated by tabs (\t, \n and \\ stand for a tab, a line end and a backslash);
//                                 after each, a line {"done":CODE} with what the command would have exited with.
//                                 Tests keep one driver for all their questions instead of starting Wine for each.
#include <windows.h>
#include <psapi.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <winver.h>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string json(const std::wstring& w) {
    std::string out = "\"";
    for (char c : utf8(w)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

void emit(const std::string& line) {
    std::string s = line + "\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

std::wstring textOf(HWND h) {
    wchar_t buf[4096];
    // WM_GETTEXT rather than GetWindowText so controls of other processes answer too.
    // Not SMTO_ABORTIFHUNG: a program still starting up on a loaded machine has not
    // asked for a message for seconds, which the system takes for hung, although
    // it answers sent messages within moments. On such a machine an answer can
    // also take more than a second or two.
    LRESULT n = SendMessageTimeoutW(h, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 10000, nullptr)
                    ? static_cast<LRESULT>(wcslen(buf))
                    : 0;
    return std::wstring(buf, static_cast<size_t>(n));
}

// The text a window holds itself, read from the window manager without a message to its program. Buttons and
// static texts keep their text there (WM_SETTEXT passes it on); a listing of the board asked each of its two
// hundred buttons by message, half a second of processor time in the program for every listing.
std::wstring heldText(HWND h) {
    wchar_t buf[4096];
    const int n = InternalGetWindowText(h, buf, 4096);
    return std::wstring(buf, static_cast<size_t>(n > 0 ? n : 0));
}

std::wstring classOf(HWND h) {
    wchar_t buf[256];
    int n = GetClassNameW(h, buf, 256);
    return std::wstring(buf, static_cast<size_t>(n));
}

std::string rectJson(const RECT& r) {
    char buf[128];
    snprintf(buf, sizeof buf, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return buf;
}

std::string windowJson(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    char extra[200];
    snprintf(extra, sizeof extra, ",\"hwnd\":%llu,\"pid\":%lu,\"visible\":%s,\"style\":%lu,\"exstyle\":%lu",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)), pid, IsWindowVisible(h) ? "true" : "false",
             static_cast<unsigned long>(GetWindowLongPtrW(h, GWL_STYLE)),
             static_cast<unsigned long>(GetWindowLongPtrW(h, GWL_EXSTYLE)));
    return "{\"caption\":" + json(textOf(h)) + ",\"class\":" + json(classOf(h)) + ",\"rect\":" + rectJson(r) + extra +
           "}";
}

std::vector<HWND> topWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND findTop(const std::wstring& caption) {
    for (HWND h : topWindows())
        if (IsWindowVisible(h) && textOf(h) == caption) return h;
    return nullptr;
}

HWND waitTop(const std::wstring& caption, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND h = findTop(caption)) return h;
        if (GetTickCount() - start > ms) return nullptr;
        Sleep(50);
    }
}

HWND findDialog() {
    for (HWND h : topWindows())
        if (IsWindowVisible(h) && classOf(h) == L"#32770") return h;
    return nullptr;
}

// Reads a RECT that a control writes through a pointer, by lending it memory in its own process.
bool remoteRect(HWND h, UINT msg, WPARAM wParam, RECT& out) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return false;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    bool ok = false;
    if (remote) {
        ok = SendMessageW(h, msg, wParam, reinterpret_cast<LPARAM>(remote)) &&
             ReadProcessMemory(process, remote, &out, sizeof out, nullptr);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return ok;
}

// What a test needs to know of a control beyond its text: check state,
// slider position, list entries, tab headers (in the root window's client coordinates).
std::string controlState(HWND h, HWND root, const std::wstring& cls) {
    char buf[160];
    if (cls == L"Button") {
        // Push and owner-drawn buttons hold no check (the system clips BM_SETCHECK to unchecked for them): only
        // check boxes and radio buttons are asked.
        int checked = 0;
        switch (GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: checked = static_cast<int>(SendMessageW(h, BM_GETCHECK, 0, 0)); break;
        default: break;
        }
        snprintf(buf, sizeof buf, ",\"checked\":%d", checked);
        return buf;
    }
    if (cls == L"msctls_trackbar32") {
        snprintf(buf, sizeof buf, ",\"pos\":%d,\"min\":%d,\"max\":%d", static_cast<int>(SendMessageW(h, TBM_GETPOS, 0, 0)),
                 static_cast<int>(SendMessageW(h, TBM_GETRANGEMIN, 0, 0)),
                 static_cast<int>(SendMessageW(h, TBM_GETRANGEMAX, 0, 0)));
        return buf;
    }
    if (cls == L"ComboBox") {
        std::string items = ",\"items\":[";
        const int count = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[512] = {};
            SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            if (i) items += ",";
            items += json(text);
        }
        snprintf(buf, sizeof buf, "],\"sel\":%d,\"itemHeight\":%d", static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0)),
                 static_cast<int>(SendMessageW(h, CB_GETITEMHEIGHT, 0, 0)));
        // Where the list opens: its rectangle on the screen, moved into the root's client coordinates.
        RECT dropped{};
        SendMessageW(h, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        POINT origin{0, 0};
        ClientToScreen(root, &origin);
        OffsetRect(&dropped, -origin.x, -origin.y);
        return items + buf + ",\"dropped\":" + rectJson(dropped);
    }
    if (cls == L"SysTabControl32") {
        std::string tabs = ",\"tabs\":[";
        const int count = static_cast<int>(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            RECT r{};
            remoteRect(h, TCM_GETITEMRECT, static_cast<WPARAM>(i), r);
            MapWindowPoints(h, root, reinterpret_cast<POINT*>(&r), 2);
            if (i) tabs += ",";
            tabs += rectJson(r);
        }
        snprintf(buf, sizeof buf, "],\"sel\":%d", static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0)));
        return tabs + buf;
    }
    return {};
}

int usage() {
    emit("{\"error\":\"usage\"}");
    return 2;
}

} // namespace

int runCommand(int argc, wchar_t** argv) {
    if (argc < 2) return usage();
    const std::wstring cmd = argv[1];
    auto arg = [&](int i) { return i < argc ? std::wstring(argv[i]) : std::wstring(); };
    auto ms = [&](int i, DWORD def) { return i < argc ? static_cast<DWORD>(_wtoi(argv[i])) : def; };

    if (cmd == L"windows") {
        for (HWND h : topWindows())
            if (IsWindowVisible(h)) emit(windowJson(h));
        return 0;
    }
    if (cmd == L"wait") {
        HWND h = waitTop(arg(2), ms(3, 20000));
        if (!h) return 1;
        emit(windowJson(h));
        return 0;
    }
    if (cmd == L"gone") {
        const DWORD start = GetTickCount();
        while (findTop(arg(2))) {
            if (GetTickCount() - start > ms(3, 20000)) return 1;
            Sleep(50);
        }
        return 0;
    }
    if (cmd == L"controls") {
        HWND top = findTop(arg(2));
        if (!top) return 1;
        // What the window manager answers for another program's window costs a round trip each, and a listing
        // covers every control of the board: the offset and visibility are worked out here from what is read
        // anyway (a window shows when it and every ancestor have WS_VISIBLE; EnumChildWindows lists a parent
        // before its children), and the lines are written at once.
        struct Ctx {
            HWND top;
            POINT origin;
            std::map<HWND, bool> shown;
            std::string lines;
        } ctx{top, {0, 0}, {{top, IsWindowVisible(top) != FALSE}}, {}};
        ClientToScreen(top, &ctx.origin);
        EnumChildWindows(
            top,
            [](HWND h, LPARAM p) -> BOOL {
                auto& c = *reinterpret_cast<Ctx*>(p);
                RECT r;
                GetWindowRect(h, &r);
                OffsetRect(&r, -c.origin.x, -c.origin.y);
                const auto style = static_cast<unsigned long>(GetWindowLongPtrW(h, GWL_STYLE));
                HWND parent = GetParent(h);
                const auto known = c.shown.find(parent);
                const bool visible =
                    (style & WS_VISIBLE) && (known != c.shown.end() ? known->second : IsWindowVisible(parent) != FALSE);
                c.shown[h] = visible;
                char extra[160];
                snprintf(extra, sizeof extra, ",\"id\":%d,\"visible\":%s,\"style\":%lu,\"parent\":%llu,\"hwnd\":%llu",
                         GetDlgCtrlID(h), visible ? "true" : "false", style,
                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent)),
                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
                const std::wstring cls = classOf(h);
                const std::wstring text = cls == L"Button" || cls == L"Static" ? heldText(h) : textOf(h);
                c.lines += "{\"class\":" + json(cls) + ",\"text\":" + json(text) + ",\"rect\":" + rectJson(r) + extra +
                           controlState(h, c.top, cls) + "}\n";
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&ctx));
        if (!ctx.lines.empty()) {
            ctx.lines.pop_back(); // emit ends the last line
            emit(ctx.lines);
        }
        return 0;
    }
    if (cmd == L"dialog") {
        const DWORD start = GetTickCount();
        HWND dlg = nullptr;
        while (!(dlg = findDialog())) {
            if (GetTickCount() - start > ms(2, 20000)) return 1;
            Sleep(50);
        }
        std::string texts = "[";
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (texts.size() > 1) texts += ",";
            texts += "{\"class\":" + json(classOf(c)) + ",\"text\":" + json(textOf(c)) + "}";
        }
        texts += "]";
        emit("{\"title\":" + json(textOf(dlg)) + ",\"controls\":" + texts + ",\"window\":" + windowJson(dlg) + "}");
        return 0;
    }
    if (cmd == L"press") {
        HWND dlg = findTop(arg(2));
        if (!dlg) dlg = findDialog();
        if (!dlg) return 1;
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            const std::wstring want = arg(3);
            const bool byId = !want.empty() && want[0] == L'#';
            if (classOf(c) == L"Button" && (byId ? GetDlgCtrlID(c) == _wtoi(want.c_str() + 1) : textOf(c) == want)) {
                PostMessageW(c, BM_CLICK, 0, 0);
                return 0;
            }
        }
        return 1;
    }
    if (cmd == L"startclose") {
        const std::wstring exe = arg(2), caption = arg(3);
        const int runs = _wtoi(arg(4).c_str());
        const DWORD maxMs = ms(5, 2000);
        unsigned seed = static_cast<unsigned>(_wtoi(arg(6).c_str()));
        auto random = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
        const std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/"));
        for (int i = 0; i < runs; ++i) {
            const DWORD delay = i == 0 ? 0 : static_cast<DWORD>(random() % (maxMs + 1));
            STARTUPINFOW si{sizeof si};
            PROCESS_INFORMATION pi{};
            std::wstring line = L"\"" + exe + L"\"";
            if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si,
                                &pi)) {
                char buf[80];
                snprintf(buf, sizeof buf, "{\"run\":%d,\"startError\":%lu}", i, GetLastError());
                emit(buf);
                return 1;
            }
            const DWORD start = GetTickCount();
            DWORD foundAt = 0;
            bool closed = false;
            DWORD exitCode = STILL_ACTIVE;
            HWND window = nullptr;
            for (;;) {
                // Once its close is due, the window is looked for every millisecond, so that it is closed the
                // moment it exists; before, every 10 ms (when it was found is only reported); once found, the
                // driver sleeps until the moment. A look lists every top-level window: looking every millisecond
                // all along took as much of the machine as the start it was timing.
                DWORD now = GetTickCount() - start;
                const DWORD wait = closed ? 100 : window ? (now < delay ? delay - now : 0) : now < delay ? 10 : 1;
                if (WaitForSingleObject(pi.hProcess, wait) == WAIT_OBJECT_0) break;
                now = GetTickCount() - start;
                if (now > 60000) break;
                if (closed) continue;
                if (!window) {
                    struct Find {
                        DWORD pid;
                        const std::wstring* caption;
                        HWND found;
                    } find{pi.dwProcessId, &caption, nullptr};
                    EnumWindows(
                        [](HWND h, LPARAM l) -> BOOL {
                            auto* f = reinterpret_cast<Find*>(l);
                            DWORD pid = 0;
                            GetWindowThreadProcessId(h, &pid);
                            wchar_t text[256] = {};
                            // GetWindowText of another process's window reads the stored caption: no message is sent.
                            if (pid == f->pid && GetWindowTextW(h, text, 256) && *f->caption == text) {
                                f->found = h;
                                return FALSE;
                            }
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&find));
                    if (!find.found) continue;
                    window = find.found;
                    foundAt = now + 1;
                }
                if (now < delay) continue;
                PostMessageW(window, WM_CLOSE, 0, 0);
                closed = true;
            }
            if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
            GetExitCodeProcess(pi.hProcess, &exitCode);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            char buf[160];
            snprintf(buf, sizeof buf, "{\"run\":%d,\"delay\":%lu,\"found\":%lu,\"closed\":%s,\"exit\":%lu}", i,
                     delay, foundAt ? foundAt - 1 : 0, closed ? "true" : "false", exitCode);
            emit(buf);
        }
        return 0;
    }
    if (cmd == L"close") {
        HWND h = findTop(arg(2));
        if (!h) return 1;
        PostMessageW(h, WM_CLOSE, 0, 0);
        return 0;
    }
    if (cmd == L"click-buttons") {
        // click-buttons CAPTION COUNT TEXT... : clicks the named buttons of the window in turn, COUNT clicks in
        // all, each sent and handled before the next (BM_CLICK).
        HWND top = findTop(arg(2));
        if (!top) return 1;
        const int count = _wtoi(arg(3).c_str());
        std::vector<HWND> buttons;
        for (int i = 4; i < argc; ++i) {
            struct Find {
                const wchar_t* text;
                HWND found;
            } find{argv[i], nullptr};
            EnumChildWindows(
                top,
                [](HWND h, LPARAM p) -> BOOL {
                    auto* f = reinterpret_cast<Find*>(p);
                    if (classOf(h) == L"Button" && heldText(h) == f->text) {
                        f->found = h;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&find));
            if (!find.found) return 1;
            buttons.push_back(find.found);
        }
        if (buttons.empty()) return 1;
        for (int i = 0; i < count; ++i) {
            DWORD_PTR result;
            SendMessageTimeoutW(buttons[static_cast<size_t>(i) % buttons.size()], BM_CLICK, 0, 0, SMTO_NORMAL, 10000,
                                &result);
        }
        return 0;
    }
    if (cmd == L"counts") {
        HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(_wtoi(argv[2])));
        if (!p) return 1;
        DWORD handles = 0;
        GetProcessHandleCount(p, &handles);
        char buf[160];
        snprintf(buf, sizeof buf, "{\"gdi\":%lu,\"user\":%lu,\"kernel\":%lu}", GetGuiResources(p, GR_GDIOBJECTS),
                 GetGuiResources(p, GR_USEROBJECTS), handles);
        emit(buf);
        CloseHandle(p);
        return 0;
    }
    if (cmd == L"move") {
        HWND h = findTop(arg(2));
        if (!h) return 1;
        SetWindowPos(h, nullptr, _wtoi(arg(3).c_str()), _wtoi(arg(4).c_str()), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r;
        GetWindowRect(h, &r);
        emit("{\"rect\":" + rectJson(r) + "}");
        return 0;
    }
    if (cmd == L"thread") {
        HWND h = findTop(arg(2));
        if (!h) return 1;
        char buf[64];
        snprintf(buf, sizeof buf, "{\"tid\":%lu}", GetWindowThreadProcessId(h, nullptr));
        emit(buf);
        return 0;
    }
    if (cmd == L"memory") {
        HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(_wtoi(argv[2])));
        if (!p) return 1;
        PROCESS_MEMORY_COUNTERS c{};
        c.cb = sizeof c;
        const BOOL ok = GetProcessMemoryInfo(p, &c, sizeof c);
        CloseHandle(p);
        if (!ok) return 1;
        char buf[128];
        snprintf(buf, sizeof buf, "{\"workingSet\":%llu,\"peak\":%llu}",
                 static_cast<unsigned long long>(c.WorkingSetSize), static_cast<unsigned long long>(c.PeakWorkingSetSize));
        emit(buf);
        return 0;
    }
    if (cmd == L"record") {
        std::wstring line;
        for (int i = 3; i < argc; ++i) line += (i > 3 ? L" " : L"") + std::wstring(argv[i]);
        const std::string text = utf8(line) + "\n";
        HANDLE f = CreateFileW(arg(2).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return 1;
        DWORD written;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(f);
        return 0;
    }
    if (cmd == L"pad") {
        WNDCLASSW wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_DESTROY) PostQuitMessage(0);
            return DefWindowProcW(h, m, w, l);
        };
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
        wc.lpszClassName = L"SbDriverPad";
        RegisterClassW(&wc);
        HWND h = CreateWindowExW(0, wc.lpszClassName, L"sbdriver pad", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
        if (!h) return 1;
        SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 0;
    }
    if (cmd == L"holdkey") {
        // Another program holding a global hotkey: vk and MOD_* flags. Prints whether the system gave it, then
        // holds it until its input ends (the test closes the pipe) and lets go.
        if (argc < 4) return usage();
        const BOOL held = RegisterHotKey(nullptr, 1, static_cast<UINT>(_wtoi(argv[3])),
                                         static_cast<UINT>(_wtoi(argv[2])));
        emit(std::string("{\"held\":") + (held ? "true" : "false") + "}");
        char buf[256];
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) {
        }
        if (held) UnregisterHotKey(nullptr, 1);
        emit("{\"released\":true}");
        return held ? 0 : 1;
    }
    if (cmd == L"link") {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IShellLinkW* link = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link))))
            return 1;
        IPersistFile* file = nullptr;
        int rc = 1;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(arg(2).c_str(), STGM_READ))) {
            wchar_t target[MAX_PATH] = {}, args[MAX_PATH] = {}, dir[MAX_PATH] = {};
            int show = 0;
            link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
            link->GetArguments(args, MAX_PATH);
            link->GetWorkingDirectory(dir, MAX_PATH);
            link->GetShowCmd(&show);
            emit("{\"target\":" + json(target) + ",\"arguments\":" + json(args) + ",\"workingDir\":" + json(dir) +
                 ",\"show\":" + std::to_string(show) + "}");
            rc = 0;
        }
        if (file) file->Release();
        link->Release();
        return rc;
    }
    if (cmd == L"hotkey") {
        HWND top = findTop(arg(2));
        if (!top) return 1;
        HWND field = FindWindowExW(top, nullptr, HOTKEY_CLASSW, nullptr);
        if (!field) return 1;
        if (argc >= 5)
            SendMessageW(field, HKM_SETHOTKEY, MAKEWORD(_wtoi(argv[3]) & 0xFF, _wtoi(argv[4]) & 0xFF), 0);
        const auto value = static_cast<WORD>(SendMessageW(field, HKM_GETHOTKEY, 0, 0));
        RECT r, screen;
        GetWindowRect(field, &r);
        screen = r;
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
        char buf[200];
        snprintf(buf, sizeof buf, "{\"vk\":%d,\"flags\":%d,\"id\":%d,\"focused\":%s,\"style\":%lu,\"exstyle\":%lu,\"rect\":",
                 LOBYTE(value), HIBYTE(value), GetDlgCtrlID(field),
                 GetWindowThreadProcessId(field, nullptr) == GetWindowThreadProcessId(top, nullptr) &&
                         [&] {
                             GUITHREADINFO info{};
                             info.cbSize = sizeof info;
                             return GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info) &&
                                    info.hwndFocus == field;
                         }()
                     ? "true"
                     : "false",
                 static_cast<unsigned long>(GetWindowLongPtrW(field, GWL_STYLE)),
                 static_cast<unsigned long>(GetWindowLongPtrW(field, GWL_EXSTYLE)));
        emit(buf + rectJson(r) + ",\"screen\":" + rectJson(screen) + "}");
        return 0;
    }
    if (cmd == L"regset" || cmd == L"regdel") {
        std::wstring path = arg(2);
        HKEY root = nullptr;
        for (auto [prefix, key] : {std::pair{L"HKCU\\", HKEY_CURRENT_USER}, std::pair{L"HKCR\\", HKEY_CLASSES_ROOT},
                                   std::pair{L"HKLM\\", HKEY_LOCAL_MACHINE}})
            if (path.rfind(prefix, 0) == 0) {
                root = key;
                path.erase(0, wcslen(prefix));
            }
        if (!root || path.empty()) return 1;
        if (cmd == L"regdel") {
            LSTATUS r = ERROR_SUCCESS;
            if (argc > 3) {
                HKEY key;
                r = RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, &key);
                if (r == ERROR_SUCCESS) {
                    r = RegDeleteValueW(key, argv[3]);
                    RegCloseKey(key);
                }
            } else {
                r = RegDeleteTreeW(root, path.c_str());
                if (r == ERROR_SUCCESS) r = RegDeleteKeyW(root, path.c_str());
            }
            return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? 0 : 1;
        }
        if (argc < 6) return 1;
        const std::wstring type = arg(4);
        std::wstring data;
        DWORD kind = REG_SZ;
        if (type == L"multi_sz") {
            kind = REG_MULTI_SZ;
            for (int i = 5; i < argc; ++i) (data += argv[i]) += L'\0';
        } else {
            if (type == L"expand_sz") kind = REG_EXPAND_SZ;
            else if (type != L"sz") return 1;
            data = argv[5];
        }
        data += L'\0';
        HKEY key;
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 1;
        const LSTATUS r = RegSetValueExW(key, argv[3], 0, kind, reinterpret_cast<const BYTE*>(data.c_str()),
                                         static_cast<DWORD>(data.size() * sizeof(wchar_t)));
        RegCloseKey(key);
        return r == ERROR_SUCCESS ? 0 : 1;
    }
    if (cmd == L"settext") {
        HWND top = findTop(arg(2));
        if (!top) top = findDialog();
        const std::wstring want = arg(3);
        if (!top || want.size() < 2 || want[0] != L'#') return 1;
        struct Find {
            int id;
            HWND found;
        } find{_wtoi(want.c_str() + 1), nullptr};
        EnumChildWindows(
            top,
            [](HWND h, LPARAM p) -> BOOL {
                auto* f = reinterpret_cast<Find*>(p);
                if (GetDlgCtrlID(h) != f->id) return TRUE;
                f->found = h;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&find));
        if (!find.found) return 1;
        const std::wstring text = arg(4);
        DWORD_PTR result;
        SendMessageTimeoutW(find.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                            &result);
        emit("{\"text\":" + json(textOf(find.found)) + "}");
        return 0;
    }
    if (cmd == L"post") {
        if (argc < 6) return usage();
        HWND top = findTop(arg(2));
        if (!top) return 1;
        return PostMessageW(top, static_cast<UINT>(_wtoi(argv[3])), static_cast<WPARAM>(_wtoi(argv[4])),
                            static_cast<LPARAM>(_wtoi(argv[5])))
                   ? 0
                   : 1;
    }
    if (cmd == L"dpichanged") {
        if (argc < 8) return usage();
        HWND top = findTop(arg(2));
        if (!top) return 1;
        const int dpi = _wtoi(argv[3]);
        const RECT wanted{_wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]), _wtoi(argv[7])};
        const int count = argc > 8 ? std::max(1, _wtoi(argv[8])) : 1;
        DWORD pid = 0;
        GetWindowThreadProcessId(top, &pid);
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, pid);
        if (!process) return 1;
        // The window's process first (its address space is the fuller one), then the same address here.
        void* remote = VirtualAllocEx(process, nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        void* local = remote ? VirtualAlloc(remote, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) : nullptr;
        int code = 1;
        if (remote) {
            for (int i = 0; i < count; ++i) {
                if (local) *static_cast<RECT*>(local) = wanted;
                SIZE_T written = 0;
                WriteProcessMemory(process, remote, &wanted, sizeof wanted, &written);
                DWORD_PTR result = 0;
                SendMessageTimeoutW(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                    SMTO_NORMAL, 10000, &result);
            }
            VirtualFreeEx(process, remote, 0, MEM_RELEASE);
            if (local) VirtualFree(local, 0, MEM_RELEASE);
            code = 0;
        }
        CloseHandle(process);
        if (code == 0) emit(windowJson(top));
        return code;
    }
    if (cmd == L"tools") {
        HWND top = findTop(arg(2));
        if (!top) return 1;
        DWORD pid = 0;
        GetWindowThreadProcessId(top, &pid);
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (!process) return 1;
        constexpr size_t kTextUnits = 1024;
        const size_t bytes = sizeof(TOOLINFOW) + kTextUnits * sizeof(wchar_t);
        auto* remote = static_cast<unsigned char*>(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
        if (!remote) {
            CloseHandle(process);
            return 1;
        }
        auto* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(TOOLINFOW));
        for (HWND tip : topWindows()) {
            if (GetWindow(tip, GW_OWNER) != top || _wcsicmp(classOf(tip).c_str(), TOOLTIPS_CLASSW) != 0) continue;
            const int count = static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                TOOLINFOW info{};
                info.cbSize = sizeof info;
                info.lpszText = remoteText;
                const wchar_t empty = 0;
                WriteProcessMemory(process, remote, &info, sizeof info, nullptr);
                WriteProcessMemory(process, remoteText, &empty, sizeof empty, nullptr);
                if (!SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote))) continue;
                ReadProcessMemory(process, remote, &info, sizeof info, nullptr);
                info.lpszText = remoteText;
                WriteProcessMemory(process, remote, &info, sizeof info, nullptr);
                SendMessageW(tip, TTM_GETTEXTW, kTextUnits, reinterpret_cast<LPARAM>(remote));
                std::wstring text(kTextUnits, L'\0');
                ReadProcessMemory(process, remoteText, text.data(), kTextUnits * sizeof(wchar_t), nullptr);
                text.resize(wcsnlen(text.c_str(), kTextUnits - 1));
                emit("{\"tool\":" + std::to_string(static_cast<unsigned long long>(info.uId)) + ",\"text\":" +
                     json(text) + "}");
            }
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        CloseHandle(process);
        return 0;
    }
    if (cmd == L"version") {
        const std::wstring file = arg(2);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        if (size == 0) return 1;
        std::vector<unsigned char> block(size);
        if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return 1;
        auto fourFields = [](DWORD high, DWORD low) {
            return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
                   std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
        };
        std::string out = "{";
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
            out += "\"fixedFileVersion\":\"" + fourFields(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
                   "\",\"fixedProductVersion\":\"" +
                   fourFields(fixed->dwProductVersionMS, fixed->dwProductVersionLS) + "\",";
        }
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translations = nullptr;
        out += "\"translations\":[";
        wchar_t sub[64] = L"";
        if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&translations), &length) &&
            translations) {
            for (UINT i = 0; i < length / sizeof(Translation); ++i) {
                wchar_t id[16];
                swprintf(id, 16, L"%04x%04x", translations[i].language, translations[i].codePage);
                out += (i ? "," : "") + json(id);
                if (i == 0) swprintf(sub, 64, L"\\StringFileInfo\\%ls\\", id);
            }
        }
        out += "]";
        for (const std::wstring name : {L"FileDescription", L"FileVersion", L"InternalName",
                                        L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
            wchar_t* value = nullptr;
            if (!*sub || !VerQueryValueW(block.data(), (std::wstring(sub) + name).c_str(),
                                         reinterpret_cast<void**>(&value), &length) ||
                !value)
                continue;
            out += "," + json(name) + ":" + json(std::wstring(value, wcsnlen(value, length)));
        }
        emit(out + "}");
        return 0;
    }
    return usage();
}

namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// One request line: arguments separated by tabs, with \t, \n and \\ escaped inside them.
std::vector<std::wstring> requestArgs(const std::string& line) {
    std::vector<std::wstring> args;
    std::string current;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            args.push_back(wide(current));
            current.clear();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            current += e == 't' ? '\t' : e == 'n' ? '\n' : e;
        } else if (c != '\r') {
            current += c;
        }
    }
    args.push_back(wide(current));
    return args;
}

int serve(const wchar_t* self) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buf[4096];
    for (;;) {
        size_t end;
        while ((end = pending.find('\n')) == std::string::npos) {
            DWORD got = 0;
            if (!ReadFile(in, buf, sizeof buf, &got, nullptr) || got == 0) return 0;
            pending.append(buf, got);
        }
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        std::vector<std::wstring> args = requestArgs(line);
        args.insert(args.begin(), self);
        std::vector<wchar_t*> argv;
        for (std::wstring& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int code = runCommand(static_cast<int>(args.size()), argv.data());
        emit("{\"done\":" + std::to_string(code) + "}");
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"serve") return serve(argv[0]);
    return runCommand(argc, argv);
}
