/*
 * Shows every hotkey the board holds in a modal report list with four columns: page, caption,
 * combination and state. ListWindow owns the list view, its font and the rows last read from
 * board::hotkeyList. The dialog's created event binds the three buttons, builds and fills the
 * list, subclasses the dialog so double-click and Enter edit the selected row, and makes refresh
 * the board's hotkeys-changed callback. Editing and clearing go through the board and then
 * refresh, which rebuilds every item and keeps the selection on the same button. A static flag
 * allows one list at a time, and Reset undoes the callback and the flag on every return.
 */
#include "ui/HotkeyList.h"

#include "board/Hotkeys.h"
#include "runtime/Form.h"
#include "runtime/Handles.h"
#include "skin/SkinEngine.h"

#include <commctrl.h>
#include <windows.h>

namespace ui {
namespace {

constexpr int kListId = 0x3940;
// The list spans x 12 to 468, which leaves a 12-pixel margin on each side of the 480-wide window.
// The column widths add up to 100 + 140 + 130 + 64 = 434, so they fit inside the 456-pixel list.
constexpr int kListLeft = 12, kListTop = 40, kListWidth = 456, kListHeight = 236;

// The buttons sit at x 208, 298 and 388, each 80 wide with 10-pixel gaps, so the last one ends at
// 388 + 80 = 468, the list's right edge. showHotkeyList binds them by these names.
constexpr rt::ControlSpec kListControls[] = {
    {rt::ControlKind::PushButton, L"按钮_修改", 208, 288, 80, 26, L"修改…", rt::kTabStop},
    {rt::ControlKind::PushButton, L"按钮_清除", 298, 288, 80, 26, L"清除", rt::kTabStop},
    {rt::ControlKind::PushButton, L"按钮_关闭", 388, 288, 80, 26, L"关闭", rt::kTabStop},
};

struct Column {
    const wchar_t* title;
    int width;
};
// The column order must match the cells array in refresh.
constexpr Column kColumns[] = {{L"页面", 100}, {L"按钮", 140}, {L"快捷键", 130}, {L"状态", 64}};

// The open list: its window, the rows it shows and what it was opened with.
struct ListWindow {
    rt::Form& board;
    const HotkeyListTools& tools;
    rt::Form* form = nullptr;
    HWND list = nullptr;
    rt::UniqueFont font;
    std::vector<board::HotkeyListRow> rows;

    // Any index outside pageNames, negative ones included, shows a dash.
    std::wstring pageName(int page) const {
        if (page >= 0 && page < static_cast<int>(tools.pageNames.size()))
            return std::wstring(tools.pageNames[static_cast<size_t>(page)]);
        return L"—";
    }

    // Searching from -1 with LVNI_SELECTED returns the first selected item, or -1 when nothing is
    // selected. The list is single-select, so there is at most one. It returns -1 before the list
    // exists and after showHotkeyList clears the handle.
    int selected() const {
        return list ? static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED))
                    : -1;
    }

    // The rows again, the selection kept on the same button.
    void refresh() {
        if (!list) return;
        // The selection is remembered by button rather than by index, because an edit or a clear
        // can reorder or shorten the rows.
        const int was = selected();
        std::wstring keep;
        if (was >= 0 && was < static_cast<int>(rows.size())) keep = rows[size_t(was)].button;
        rows = board::hotkeyList(board);
        // Redraw is off while every item is deleted and reinserted. It is switched on again and
        // the list invalidated after the loop.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        // The first row is the default selection; an empty list selects nothing.
        int select = rows.empty() ? -1 : 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const board::HotkeyListRow& row = rows[i];
            const bool keyed = !row.combination.empty();
            // A row without a combination shows a dash and "未设置". A row with a combination shows
            // "生效" when live is true and "被占用" otherwise.
            const std::wstring cells[] = {pageName(row.page), row.caption, keyed ? row.combination : L"—",
                                          !keyed ? L"未设置" : row.live ? L"生效" : L"被占用"};
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            // The list view copies the text on insert, so the cells array may go at the end of
            // each iteration.
            item.pszText = const_cast<wchar_t*>(cells[0].c_str());
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            for (int c = 1; c < 4; ++c) {
                item.iSubItem = c;
                item.pszText = const_cast<wchar_t*>(cells[c].c_str());
                SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            }
            // When several rows share the kept button, the last one wins.
            if (row.button == keep) select = static_cast<int>(i);
        }
        if (select >= 0) {
            LVITEMW state{};
            // Selected and focused together, so the arrow keys move on from this row.
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(select), reinterpret_cast<LPARAM>(&state));
            SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(select), FALSE);
        }
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }

    void editSelected() {
        const int i = selected();
        // editHotkey needs the dialog's window as its owner, so nothing happens before created has
        // set form.
        if (i < 0 || i >= static_cast<int>(rows.size()) || !form) return;
        // The button is copied because editHotkey can trigger the hotkeys-changed callback, whose
        // refresh replaces rows.
        const std::wstring button = rows[size_t(i)].button;
        board::editHotkey(board, button, form->hwnd());
        refresh();
    }

    void clearSelected() {
        const int i = selected();
        if (i < 0 || i >= static_cast<int>(rows.size())) return;
        board::clearHotkey(board, rows[size_t(i)].button);
        refresh();
    }

    void createList(HWND parent) {
        list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                                   LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                               kListLeft, kListTop, kListWidth, kListHeight, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), GetModuleHandleW(nullptr),
                               nullptr);
        if (!list) return;
        // A height of -12 is a character height of 12 pixels. font owns the handle, so it lives as
        // long as ListWindow.
        font.reset(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体"));
        if (font) SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        // With full-row select, a click anywhere in a row selects that row.
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        int index = 0;
        for (const Column& c : kColumns) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = c.width;
            column.pszText = const_cast<wchar_t*>(c.title);
            SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&column));
        }
    }
};

// Double-click and Enter on the list reach its window as a notification and as the dialog's IDOK.
LRESULT CALLBACK listWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // data is the ListWindow passed to SetWindowSubclass in the created event.
    auto* self = reinterpret_cast<ListWindow*>(data);
    try {
        if (msg == WM_NOTIFY && lParam) {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == self->list && header->code == NM_DBLCLK) {
                self->editSelected();
                return 0;
            }
        }
        // An lParam of 0 means no control sent the IDOK.
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK && lParam == 0) {
            self->editSelected();
            return 0;
        }
    } catch (...) {
        return 0; // out of memory: the list stays as it was
    }
    // Every other message passes on to the next procedure.
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

} // namespace

// 480 by 326: the buttons end at 288 + 26 = 314, which leaves 12 pixels below them, the same
// margin as the sides.
const rt::WindowSpec& hotkeyListLayout() {
    static const rt::WindowSpec spec{
        .name = L"HotkeyList",
        .id = kHotkeyListId,
        .width = 480,
        .height = 326,
        .caption = kHotkeyListCaption,
        .frameless = true,
        .escapeCloses = true,
        .controls = kListControls,
    };
    return spec;
}

void showHotkeyList(rt::Form& board, const HotkeyListTools& tools) {
    // One list at a time.
    static bool open = false;
    // A second call while a list is open returns at once.
    if (open) return;
    open = true;
    // window lives on this stack frame for the whole modal loop, and every lambda below captures
    // it by reference.
    ListWindow window{board, tools};
    // reset is declared after window, so its destructor clears the board's callback, which
    // captures window, before window is destroyed. This also happens when load fails.
    struct Reset {
        ~Reset() {
            board::setHotkeysChanged({});
            open = false;
        }
    } reset;

    rt::Form dialog;
    rt::Form::Events events;
    // Runs inside dialog.load, before the modal loop.
    events.created = [&](rt::Form& form) {
        window.form = &form;
        form.bind(L"按钮_修改", rt::EventKind::Click, [&](rt::Control&, const rt::EventArgs&) { window.editSelected(); });
        form.bind(L"按钮_清除", rt::EventKind::Click, [&](rt::Control&, const rt::EventArgs&) { window.clearSelected(); });
        form.bind(L"按钮_关闭", rt::EventKind::Click, [&form](rt::Control&, const rt::EventArgs&) { form.close(); });
        window.createList(form.hwnd());
        window.refresh();
        if (tools.engine) tools.engine->attachWindow(form.hwnd(), {.resizable = false});
        // Above the engine's procedure, so that the list's notifications are seen first.
        SetWindowSubclass(form.hwnd(), listWindowProc, 1, reinterpret_cast<DWORD_PTR>(&window));
        board::setHotkeysChanged([&window] { window.refresh(); });
    };
    // Reset still runs when the load fails.
    if (!dialog.load(hotkeyListLayout(), std::move(events), board.hwnd())) return;
    // The list gets focus so the arrow keys work at once.
    if (window.list) SetFocus(window.list);
    dialog.runModal();
    // Clearing the handle makes selected() and refresh() do nothing once the dialog is gone.
    window.list = nullptr;
}

} // namespace ui
