/*
 * Builds the modal input box from a dialog template assembled in memory, runs the system's open
 * and save dialogs through a comdlg32 loaded on first use, and shows popup menus whose chosen
 * entry's handler it calls. The open and save wrappers only differ in the FileDialogRequest they
 * hand to runFileDialog. The input box passes an InputState to its dialog procedure, which stores
 * it in DWLP_USER on WM_INITDIALOG and fills in the result on OK. PopupMenu numbers its commands
 * from 1, because TrackPopupMenu returns 0 when nothing was chosen.
 */
#include "runtime/Dialogs.h"

#include "runtime/Handles.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

namespace rt {
namespace {

// The common file dialog's library is loaded on the first file dialog, not with the program: under Wine it
// and what it brings in cost a start-up about 25 ms, for a dialog most sessions never open. Once loaded it
// stays for the life of the process, as a library linked in would.
using FileDialogFn = BOOL(WINAPI*)(LPOPENFILENAMEW);

// The function-local static makes LoadLibraryW run once per process, with thread-safe
// initialisation; a failed load is kept too, so every later call returns null and the dialog
// reports nothing chosen.
FileDialogFn comdlgFunction(const char* name) {
    static const HMODULE module = LoadLibraryW(L"comdlg32.dll");
    return module ? reinterpret_cast<FileDialogFn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// What the open and save dialogs differ in.
struct FileDialogRequest {
    std::wstring_view title, filter, initialFolder, defaultName, defaultExtension;
    DWORD flags = 0;
};

// Returns nothing when the function could not be found, or when the dialog returns FALSE on a
// cancel or a failure.
std::optional<std::wstring> runFileDialog(HWND owner, FileDialogFn run, const FileDialogRequest& r) {
    if (!run) return std::nullopt;
    // The filter's separators become NULs, and the whole ends with two.
    std::wstring filterz(r.filter);
    // Example: "Text|*.txt" becomes "Text\0*.txt\0\0", the double-NUL-ended list of description
    // and pattern pairs the dialog reads.
    for (wchar_t& c : filterz)
        if (c == L'|') c = L'\0';
    filterz.push_back(L'\0');
    filterz.push_back(L'\0');
    // Forward slashes become backslashes, so "C:/Clips" is passed as "C:\Clips".
    std::wstring folder(r.initialFolder);
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    const std::wstring titlez(r.title), extension(r.defaultExtension);
    // The buffer both seeds the name field and receives the chosen path; the default name is cut
    // to size - 1 so that at least one NUL stays after it.
    std::vector<wchar_t> file(32768, L'\0');
    std::copy_n(r.defaultName.begin(), std::min(r.defaultName.size(), file.size() - 1), file.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // An empty request field is passed as null, which leaves that part to the dialog's own
    // default.
    ofn.lpstrFilter = r.filter.empty() ? nullptr : filterz.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = titlez.empty() ? nullptr : titlez.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // OFN_NOCHANGEDIR leaves the process's current directory where it was after browsing.
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | r.flags;
    if (!run(&ofn)) return std::nullopt;
    // Without OFN_ALLOWMULTISELECT the buffer holds a single path, read up to its first NUL.
    return std::wstring(file.data());
}

// Builds an in-memory dialog template: DLGTEMPLATE, then items, each DWORD aligned.
class DialogTemplate {
  public:
    // With DS_SETFONT the format wants, in this order: menu, class, title, then point size and
    // face name. cdit lies at a fixed offset within the header, which item() uses to count itself
    // in.
    DialogTemplate(std::wstring_view title, DWORD style, short width, short height) {
        DLGTEMPLATE t{};
        t.style = style | DS_SETFONT;
        t.cx = width;
        t.cy = height;
        put(t);
        putWord(0); // no menu
        putWord(0); // default class
        putString(title);
        putWord(9); // point size
        putString(L"MS Shell Dlg");
        countOffset_ = offsetof(DLGTEMPLATE, cdit);
    }

    // 0xFFFF followed by an atom names a predefined window class by ordinal. The item count is
    // read and written through memcpy at a stored offset, because each insert may move bytes_ and
    // a kept pointer would dangle.
    void item(WORD atom, std::wstring_view text, DWORD style, short x, short y, short cx, short cy, WORD id) {
        align();
        DLGITEMTEMPLATE it{};
        it.style = style | WS_CHILD | WS_VISIBLE;
        it.x = x;
        it.y = y;
        it.cx = cx;
        it.cy = cy;
        it.id = id;
        put(it);
        putWord(0xFFFF);
        putWord(atom);
        putString(text);
        putWord(0); // no creation data
        WORD count;
        std::memcpy(&count, bytes_.data() + countOffset_, sizeof count);
        ++count;
        std::memcpy(bytes_.data() + countOffset_, &count, sizeof count);
    }

    // The pointer holds only until the next item() call, which can reallocate bytes_.
    [[nodiscard]] const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

  private:
    template <typename T>
    void put(const T& value) {
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof value);
    }
    void putWord(WORD w) { put(w); }
    void putString(std::wstring_view s) {
        for (wchar_t c : s) putWord(static_cast<WORD>(c));
        putWord(0);
    }
    void align() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }

    std::vector<unsigned char> bytes_;
    size_t countOffset_ = 0;
};

// The system's ordinals for the button, edit and static classes.
constexpr WORD kButtonAtom = 0x0080, kEditAtom = 0x0081, kStaticAtom = 0x0082;
constexpr int kEditId = 100;

struct InputState {
    std::wstring initial;
    std::wstring result;
};

// DWLP_USER is 0 until WM_INITDIALOG stores the state, so only the messages from then on use
// state.
INT_PTR CALLBACK inputProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<InputState*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        state = reinterpret_cast<InputState*>(lParam);
        SetDlgItemTextW(dlg, kEditId, state->initial.c_str());
        // Centre on the owner, or on the screen without one.
        RECT r{}, o{};
        GetWindowRect(dlg, &r);
        HWND owner = GetWindow(dlg, GW_OWNER);
        if (owner) GetWindowRect(owner, &o);
        else SetRect(&o, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        // Example: an owner 800 wide at x 100 and a box 400 wide put the box at 100 + (800 - 400)
        // / 2 = 300.
        SetWindowPos(dlg, nullptr, o.left + ((o.right - o.left) - (r.right - r.left)) / 2,
                     o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            HWND edit = GetDlgItem(dlg, kEditId);
            const int n = GetWindowTextLengthW(edit);
            // n + 1 leaves room for the terminator; the resize keeps only the characters actually
            // copied.
            state->result.assign(static_cast<size_t>(n) + 1, L'\0');
            state->result.resize(static_cast<size_t>(GetWindowTextW(edit, state->result.data(), n + 1)));
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

} // namespace

std::optional<std::wstring> inputBox(HWND owner, std::wstring_view prompt, std::wstring_view title,
                                     std::wstring_view initial) {
    // Positions and sizes are in dialog units, which scale with the template's 9-point font.
    DialogTemplate t(title, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 220, 70);
    t.item(kStaticAtom, prompt, SS_LEFT, 7, 7, 206, 10, 101);
    t.item(kEditAtom, L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 206, 13, kEditId);
    t.item(kButtonAtom, L"确定", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 48, 50, 14, IDOK);
    t.item(kButtonAtom, L"取消", BS_PUSHBUTTON | WS_TABSTOP, 163, 48, 50, 14, IDCANCEL);
    // The state lives on this frame, and DialogBoxIndirectParamW returns only after EndDialog, so
    // the pointer in DWLP_USER stays valid for every message.
    InputState state{std::wstring(initial), {}};
    const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, inputProc,
                                              reinterpret_cast<LPARAM>(&state));
    // IDCANCEL, and -1 when the box could not be made, both give nothing.
    if (r != IDOK) return std::nullopt;
    return state.result;
}

std::optional<std::wstring> openFileDialog(HWND owner, std::wstring_view title, std::wstring_view filter,
                                           std::wstring_view initialFolder) {
    // OFN_FILEMUSTEXIST makes the dialog refuse a name that does not exist.
    return runFileDialog(owner, comdlgFunction("GetOpenFileNameW"),
                         {.title = title, .filter = filter, .initialFolder = initialFolder, .flags = OFN_FILEMUSTEXIST});
}

std::optional<std::wstring> saveFileDialog(HWND owner, std::wstring_view title, std::wstring_view filter,
                                           std::wstring_view defaultName, std::wstring_view defaultExtension) {
    // The dialog itself asks before overwriting and appends the default extension.
    return runFileDialog(owner, comdlgFunction("GetSaveFileNameW"),
                         {.title = title,
                          .filter = filter,
                          .defaultName = defaultName,
                          .defaultExtension = defaultExtension,
                          .flags = OFN_OVERWRITEPROMPT});
}

void PopupMenu::add(std::wstring text, std::function<void()> onClick) {
    entries_.push_back({std::move(text), std::move(onClick), false});
}

void PopupMenu::setHandler(size_t index, std::function<void()> onClick) {
    // An index out of range is ignored, as in setChecked.
    if (index < entries_.size()) entries_[index].onClick = std::move(onClick);
}

void PopupMenu::setChecked(size_t index, bool on) {
    if (index < entries_.size()) entries_[index].checked = on;
}

// Its null handler marks it, in show(), as an entry that opens a submenu.
void PopupMenu::addSubmenu(std::wstring text, std::vector<Entry> entries) {
    entries_.push_back({std::move(text), nullptr, false, std::move(entries)});
}

namespace {

// Appends the entries to a menu, numbering the commands on from `next`; `handlers` gets each command's entry.
void appendEntries(HMENU menu, const std::vector<PopupMenu::Entry>& entries, UINT& next,
                   std::vector<const PopupMenu::Entry*>& handlers) {
    // Commands are numbered depth first: [A, Sub[B, C], D] gives A 1, B 2, C 3 and D 4, and
    // handlers[id - 1] is that command's entry.
    for (const PopupMenu::Entry& e : entries) {
        if (!e.submenu.empty()) {
            // Owned by its parent from AppendMenu on: destroying the top menu destroys it.
            HMENU sub = CreatePopupMenu();
            // A submenu that cannot be made is skipped with its entries, so it uses no ids.
            if (!sub) continue;
            appendEntries(sub, e.submenu, next, handlers);
            if (!AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), e.text.c_str()))
                DestroyMenu(sub);
            continue;
        }
        AppendMenuW(menu, MF_STRING | (e.checked ? MF_CHECKED : MF_UNCHECKED), next++, e.text.c_str());
        handlers.push_back(&e);
    }
}

} // namespace

int PopupMenu::show(HWND owner, POINT screenPoint) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return -1;
    const bool nested = std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.submenu.empty(); });
    if (nested) {
        // Starting at 1 keeps 0 free for the nothing-chosen result.
        UINT next = 1;
        std::vector<const Entry*> handlers;
        appendEntries(menu.get(), entries_, next, handlers);
        SetForegroundWindow(owner);
        const int chosen = static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                           screenPoint.x, screenPoint.y, 0, owner, nullptr));
        // The posted WM_NULL makes the owner handle one more message once the menu ends, so that a
        // menu shown next time behaves as well.
        PostMessageW(owner, WM_NULL, 0, 0);
        // chosen is 0 when the menu was dismissed without a choice.
        if (chosen <= 0 || static_cast<size_t>(chosen) > handlers.size()) return -1;
        // A copy: the handler may rebuild this very menu.
        const auto handler = handlers[static_cast<size_t>(chosen - 1)]->onClick;
        if (handler) handler();
        return chosen - 1;
    }
    // In a flat menu, each entry's command id is its index + 1.
    for (size_t i = 0; i < entries_.size(); ++i)
        AppendMenuW(menu.get(), MF_STRING | (entries_[i].checked ? MF_CHECKED : MF_UNCHECKED), i + 1,
                    entries_[i].text.c_str());
    // The owner must be foreground or the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    const int chosen = static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                       screenPoint.x, screenPoint.y, 0, owner, nullptr));
    PostMessageW(owner, WM_NULL, 0, 0);
    if (chosen <= 0) return -1;
    const size_t index = static_cast<size_t>(chosen - 1);
    if (auto handler = entries_[index].onClick) handler();
    return static_cast<int>(index);
}

} // namespace rt
