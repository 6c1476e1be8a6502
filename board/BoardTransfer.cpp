/*
 * Connects the archive functions to the window and the settings. Export gathers each custom button
 * bound to an existing file, with its hotkey and the loudness still valid for that file, and hands
 * them to exportBoard. Import inspects the zip, asks whether to replace the page or fill only the
 * free buttons, unpacks it, then rewrites the settings and the buttons slot by slot. Nothing in
 * the settings or on the buttons changes until inspectArchive and unpackArchive have both
 * succeeded, so an early failure only shows a message. A button's file path is kept in its tag,
 * and that is how bound buttons are told from free ones.
 */
#include "board/BoardTransfer.h"

#include "board/BoardArchive.h"
#include "board/CustomSoundText.h"
#include "board/Hotkeys.h"
#include "board/LoudnessMatching.h"
#include "runtime/Dialogs.h"
#include "runtime/Form.h"
#include "runtime/Resources.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "settings/StoredPath.h"

#include <filesystem>
#include <string>
#include <vector>

namespace board {

namespace {

namespace fs = std::filesystem;
using settings::kMusicSection;
using settings::SettingsStore;

constexpr wchar_t kTitle[] = L"鸣川声板";
constexpr wchar_t kZipFilter[] = L"自定义音效包(*.zip)|*.zip|所有文件(*.*)|*.*";
// The hotkeys' section; a custom button's hotkey is its key customN there.
constexpr wchar_t kBoardHotkeySection[] = L"hotkey";
constexpr wchar_t kDefaultCaption[] = L"自定义";

// Copies code unit by code unit, which works because wchar_t holds UTF-16 units on Windows.
std::u16string u16(std::wstring_view text) { return {text.begin(), text.end()}; }
std::wstring wide(std::u16string_view text) { return {text.begin(), text.end()}; }
// slotKey(L"name", 7) gives name7, the per-slot key form used in the settings sections.
std::wstring slotKey(const wchar_t* prefix, int slot) { return prefix + std::to_wstring(slot); }

std::wstring mainSettings() { return settings::settingsFile(settings::kMainSettings); }

bool isFile(const std::wstring& path) {
    // An empty path counts as no file, without a call to the system.
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The stored loudness of a slot while it still belongs to the file; empty otherwise.
std::wstring currentLoudness(const std::wstring& file, int slot, const std::wstring& path) {
    // If the file's version cannot be read, or readStored rejects the stored loudness and stamp
    // against it, an empty loudness is exported instead.
    const std::optional<FileVersion> stamp = fileVersion(path);
    if (!stamp) return {};
    const std::wstring loud = SettingsStore::read(file, kMusicSection, loudKey(slot));
    return readStored(loud, SettingsStore::read(file, kMusicSection, loudStampKey(slot)), *stamp) ? loud : std::wstring();
}

} // namespace

void exportCustomBoard(rt::Form& form) {
    HWND owner = form.hwnd();
    const std::wstring file = mainSettings();
    std::vector<ExportButton> buttons;
    // Only buttons with a slot number and a tag naming an existing file are exported; buttons
    // whose file is gone are skipped without a word.
    for (rt::Control* button : form.withPrefix(kCustomButtonPrefix)) {
        const int slot = customSlot(button->name());
        if (slot < 1 || !isFile(button->tag())) continue;
        buttons.push_back({slot, u16(button->caption()), fs::path(button->tag()),
                           u16(SettingsStore::read(file, kBoardHotkeySection, slotKey(L"custom", slot))),
                           u16(currentLoudness(file, slot, button->tag()))});
    }
    // This is checked before the save dialog, so the user is never asked for a target when there
    // is nothing to write.
    if (buttons.empty()) {
        rt::messageBox(L"自定义音效页上没有绑定任何文件，没有可导出的内容。", kTitle, MB_OK | MB_ICONINFORMATION, owner);
        return;
    }
    const std::optional<std::wstring> target =
        rt::saveFileDialog(owner, L"导出自定义音效", kZipFilter, L"自定义音效.zip", L"zip");
    if (!target) return;
    // The header promises that a failed export leaves nothing new at the target, so all that is
    // left here is the message.
    const std::u16string error = exportBoard(buttons, fs::path(*target));
    if (!error.empty()) {
        rt::messageBox(L"导出失败：" + wide(error), kTitle, MB_OK | MB_ICONWARNING, owner);
        return;
    }
    rt::messageBox(L"已把 " + std::to_wstring(buttons.size()) + L" 个自定义音效导出到\r\n" + *target, kTitle,
                   MB_OK | MB_ICONINFORMATION, owner);
}

void importCustomBoard(rt::Form& form, LoudnessMatching* loudness, const std::function<void()>& showCustomPage) {
    HWND owner = form.hwnd();
    const std::optional<std::wstring> source = rt::openFileDialog(owner, L"选择要导入的自定义音效包", kZipFilter, L"");
    if (!source) return;
    const fs::path zip(*source);
    const ArchiveLook look = inspectArchive(zip);
    if (!look.error.empty()) {
        rt::messageBox(L"导入失败：" + wide(look.error) + L"\r\n自定义音效和设置都没有改动。", kTitle,
                       MB_OK | MB_ICONWARNING, owner);
        return;
    }
    const int answer = rt::messageBox(
        L"“" + zip.filename().wstring() + L"”中有 " + std::to_wstring(look.buttons.size()) +
            L" 个自定义音效按钮。\r\n\r\n是：替换整个自定义音效页（现有的绑定都会清除）\r\n否：只填入空闲的按钮\r\n"
            L"取消：不导入",
        L"导入自定义音效", MB_YESNOCANCEL | MB_ICONQUESTION, owner);
    // Cancel, or closing the box, leaves everything as it was, since the zip has only been read so
    // far.
    if (answer != IDYES && answer != IDNO) return;
    const bool replace = answer == IDYES;

    // Imports go into data\custom beside the executable; unpackArchive creates the folder when it
    // is missing.
    const fs::path customRoot = fs::path(rt::executableFolder()) / L"data" / L"custom";
    const Unpacked unpacked = unpackArchive(zip, customRoot);
    if (!unpacked.error.empty()) {
        rt::messageBox(L"导入失败：" + wide(unpacked.error) + L"\r\n自定义音效和设置都没有改动。", kTitle,
                       MB_OK | MB_ICONWARNING, owner);
        return;
    }

    // Indexed by slot number from 1 to kCustomButtonCount, with entry 0 unused. A slot with no
    // control stays null, and then only its settings change.
    std::vector<rt::Control*> bySlot(kCustomButtonCount + 1, nullptr);
    BoundSlots bound{};
    for (rt::Control* button : form.withPrefix(kCustomButtonPrefix)) {
        const int slot = customSlot(button->name());
        if (slot < 1 || slot > kCustomButtonCount) continue;
        bySlot[static_cast<size_t>(slot)] = button;
        // A button counts as bound whenever its tag holds any path, even one whose file no longer
        // exists, unlike the export's check.
        bound[static_cast<size_t>(slot)] = !button->tag().empty();
    }
    // slots[i] is the slot for unpacked.buttons[i], or 0 when no free slot was left.
    const std::vector<int> slots = assignButtons(unpacked.buttons, replace, bound);
    const std::wstring file = mainSettings();
    // Writes null for the slot's name, file, loudness and loudness stamp keys; its hotkey entry is
    // not touched here.
    auto forget = [&](int slot) {
        for (const wchar_t* key : {L"name", L"file"}) SettingsStore::write(file, kMusicSection, slotKey(key, slot), nullptr);
        SettingsStore::write(file, kMusicSection, loudKey(slot), nullptr);
        SettingsStore::write(file, kMusicSection, loudStampKey(slot), nullptr);
    };
    if (replace) {
        std::vector<bool> keep(kCustomButtonCount + 1, false);
        // With replace, assignButtons gives every archive button its own number, so those slots
        // are kept and every other slot is emptied.
        for (int slot : slots) keep[static_cast<size_t>(slot)] = true;
        for (int slot = 1; slot <= kCustomButtonCount; ++slot) {
            if (keep[static_cast<size_t>(slot)]) continue;
            forget(slot);
            if (rt::Control* button = bySlot[static_cast<size_t>(slot)]) {
                button->setTag(L"");
                button->setCaption(kDefaultCaption);
                if (loudness) loudness->restore(slot, std::wstring());
                // A button left with no file gives up its key, which would play nothing.
                clearHotkey(form, button->name());
            }
        }
    }
    int placed = 0, unstorable = 0;
    for (size_t i = 0; i < unpacked.buttons.size(); ++i) {
        const int slot = slots[i];
        // Buttons with no free slot are skipped here and reported as not imported in the final
        // message.
        if (slot == 0) continue;
        const BoardButton& b = unpacked.buttons[i];
        const std::wstring path = wide(b.file), name = wide(b.name);
        ++placed;
        // The slot's old values are cleared first, so a loudness or stamp from the previous file
        // cannot stay with the new one.
        forget(slot);
        // When the path cannot be stored in the settings, no name or file is written, but the
        // button is still bound below. It then works only until the next start, as the final
        // message says.
        if (const std::optional<std::wstring> stored = settings::pathForSettings(path)) {
            SettingsStore::write(file, kMusicSection, slotKey(L"name", slot), name.c_str());
            SettingsStore::write(file, kMusicSection, slotKey(L"file", slot), stored->c_str());
            // The archive's loudness is kept for the new file as long as it is one the settings would hold.
            const std::optional<FileVersion> stamp = fileVersion(path);
            const std::wstring loud = wide(b.loudness);
            // The archive's loudness is checked against a stamp freshly made from the unpacked
            // file. Value and stamp are written together, and only when readStored accepts them.
            if (stamp && readStored(loud, formatStamp(*stamp), *stamp)) {
                SettingsStore::write(file, kMusicSection, loudKey(slot), loud.c_str());
                SettingsStore::write(file, kMusicSection, loudStampKey(slot), formatStamp(*stamp).c_str());
            }
        } else {
            ++unstorable;
        }
        // An archive button without a hotkey leaves any existing hotkey entry for that slot in
        // place.
        if (!b.hotkey.empty())
            SettingsStore::write(file, kBoardHotkeySection, slotKey(L"custom", slot), wide(b.hotkey).c_str());
        // The tag gets the unpacked file's full path even when the settings could not store it.
        if (rt::Control* button = bySlot[static_cast<size_t>(slot)]) {
            button->setTag(path);
            button->setCaption(name);
            if (loudness) loudness->restore(slot, path);
            // The key the archive brings works at once, as one given in the hotkey dialog does.
            if (!b.hotkey.empty()) reloadHotkey(form, *button);
        }
    }
    // Called before the summary, so the page with the new buttons is showing behind the message.
    if (showCustomPage) showCustomPage();
    std::wstring said = L"已导入 " + std::to_wstring(placed) + L" 个自定义音效，文件在\r\n" + unpacked.folder.wstring();
    // Fewer placed than unpacked means some buttons had no free slot; the difference is the number
    // left out.
    if (placed < static_cast<int>(unpacked.buttons.size()))
        said += L"\r\n没有空闲的按钮，" + std::to_wstring(unpacked.buttons.size() - static_cast<size_t>(placed)) +
                L" 个音效没有导入。";
    if (unstorable > 0)
        said += L"\r\n" + std::to_wstring(unstorable) + L" 个文件的路径含有无法保存的字符，本次运行中有效，下次启动时不会恢复。";
    rt::messageBox(said, kTitle, MB_OK | MB_ICONINFORMATION, owner);
}

} // namespace board
