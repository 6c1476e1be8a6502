/*
 * Builds the modal hotkey dialog from a static layout and runs it. The created event binds both
 * buttons, sets the title, creates the hotkey field through the shared wrapper and loads the
 * initial value into it. hotkeyDialogOpener turns a board request into the field's HotkeyValue,
 * and turns the confirmed field value into the arguments for the board's confirm call. A static
 * flag keeps a second dialog from opening while one runs.
 */
#include "ui/HotkeyDialog.h"

#include "board/HotkeyCodes.h"
#include "runtime/Form.h"
#include "ui/ControlWrapper.h"

#include <string>
#include <utility>

namespace ui {
namespace {

// These names are the keys that form.bind looks up below.
constexpr rt::ControlSpec kControls[] = {
    {rt::ControlKind::Label, L"标签1", 8, 16, 80, 22, L"设置快捷键:"},
    {rt::ControlKind::PushButton, L"按钮1", 24, 56, 88, 24, L"确定", rt::kTabStop},
    {rt::ControlKind::PushButton, L"按钮2", 176, 56, 88, 24, L"取消", rt::kTabStop},
};

} // namespace

const rt::WindowSpec& hotkeyDialogLayout() {
    static const rt::WindowSpec spec{
        .name = L"HotkeyDialog",
        .id = kHotkeyDialogId,
        .width = 301,
        .height = 119,
        .caption = L"设置快捷键",
        .toolWindow = true,
        .topmost = true,
        .escapeCloses = true,
        .controls = kControls,
    };
    return spec;
}

void openHotkeyDialog(HWND owner, std::wstring_view caption, const HotkeyValue& initial,
                      const HotkeyDialogTools& tools, const HotkeyDialogOk& onOk) {
    // One dialog at a time: a second request while one is open is dropped.
    static bool open = false;
    if (open || !tools.wrapper) return;
    open = true;
    // The destructor clears the flag on every way out, including a failed load or an exception.
    struct Reset {
        ~Reset() { open = false; }
    } reset;

    // The field and the callbacks are captured by reference; this holds because runModal returns
    // before this function does.
    HotkeyField field(*tools.wrapper);
    rt::Form dialog;
    rt::Form::Events events;
    events.created = [&](rt::Form& form) {
        form.bind(L"按钮1", rt::EventKind::Click, [&](rt::Control&, const rt::EventArgs&) {
            // The last value is updated on every OK click, even when onOk keeps the dialog open.
            if (tools.lastValue) *tools.lastValue = field.get();
            if (onOk(form, field)) form.close();
        });
        form.bind(L"按钮2", rt::EventKind::Click, [&form](rt::Control&, const rt::EventArgs&) { form.close(); });
        SetWindowTextW(form.hwnd(), (kHotkeyDialogTitlePrefix + std::wstring(caption)).c_str());
        field.create(form.hwnd());
        if (tools.lastValue) *tools.lastValue = initial;
        field.set(initial);
    };
    if (!dialog.load(hotkeyDialogLayout(), std::move(events), owner)) return;
    // The user types the combination straight away.
    if (field.hwnd()) SetFocus(field.hwnd());
    dialog.runModal();
}

board::HotkeyDialogOpener hotkeyDialogOpener(const HotkeyDialogTools& tools) {
    return [tools](HWND owner, const board::HotkeyDialogRequest& request, const board::HotkeyDialogConfirm& confirm) {
        // The key code keeps only its low byte, matching what setHotkey packs.
        const HotkeyValue initial{static_cast<uint32_t>(request.keyCode) & 0xFF,
                                  board::fieldFlagsFromBits(request.modifierBits)};
        // Capturing confirm by reference holds because the dialog is modal and returns before the
        // outer lambda does.
        openHotkeyDialog(owner, request.caption, initial, tools, [&confirm](rt::Form& dialog, HotkeyField& field) {
            const HotkeyValue value = field.get();
            // The modifiers go to confirm as the field's own flags, just as they were read from
            // the field.
            return confirm(dialog.hwnd(), static_cast<int>(value.keyCode & 0xFF), value.modifiers);
        });
    };
}

} // namespace ui
