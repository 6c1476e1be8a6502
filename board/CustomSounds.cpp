#include "board/CustomSounds.h"

#include "board/CustomDrop.h"
#include "board/CustomSoundText.h"
#include "board/LoudnessMatching.h"
#include "board/PlayOptions.h"
#include "board/SoundBoard.h"
#include "runtime/Dialogs.h"
#include "runtime/Form.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "settings/StoredPath.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace board {

using settings::kMusicSection;

namespace {

constexpr wchar_t kDialogTitle[] = L"选择自定义音效";
constexpr wchar_t kDialogFilter[] = L"支持的音效文件(*.mp3;*.wav;*.mid)|*.mp3;*.wav;*.mid|所有文件(*.*)|*.*";
constexpr wchar_t kDialogFolder[] = L"data/music";
constexpr wchar_t kDefaultName[] = L"自定义";

std::wstring fileKey(int slot) { return L"file" + std::to_wstring(slot); }
std::wstring nameKey(int slot) { return L"name" + std::to_wstring(slot); }

// wchar_t is UTF-16 on Windows: the units carry over one to one.
std::u16string toU16(std::wstring_view text) { return {text.begin(), text.end()}; }
std::wstring fromU16(std::u16string_view text) { return {text.begin(), text.end()}; }

// A playable file is there: no folder, and the name taken literally (no wildcards).
bool fileExists(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

LoudnessMatching* loudness = nullptr;

} // namespace

void setLoudnessMatching(LoudnessMatching* matching) { loudness = matching; }

void setUpCustomButtons(rt::Form& form, const settings::SettingsView& settings) {
    for (rt::Control* button : form.withPrefix(kCustomButtonPrefix)) {
        const int slot = customSlot(button->name());
        button->setTag(settings.read(kMusicSection, fileKey(slot)));
        button->setCaption(settings.read(kMusicSection, nameKey(slot), kDefaultName));
        if (loudness && !button->tag().empty()) loudness->restore(slot, button->tag());
        // They share the handlers of the first one, which act on the button that raised the event.
        if (button->name() != kFirstCustomButton) form.route(button->name(), kFirstCustomButton);
    }
}

namespace {

// Binds the button to the file under the name, as the settings keep it (`stored`; nothing when the path
// cannot be stored: the binding then lasts for the run) and for loudness matching.
void bindButton(rt::Control& button, const std::wstring& path, const std::wstring& name,
                const std::optional<std::wstring>& stored) {
    const int slot = customSlot(button.name());
    if (stored) {
        const std::wstring file = settings::settingsFile(settings::kMainSettings);
        settings::SettingsStore::write(file, kMusicSection, nameKey(slot), name.c_str());
        settings::SettingsStore::write(file, kMusicSection, fileKey(slot), stored->c_str());
    }
    if (!button.hwnd()) return;
    button.setTag(path);
    button.setCaption(name);
    if (loudness) loudness->rebind(slot, path);
}

// The custom button shown under a screen point; null when the point is elsewhere.
rt::Control* customButtonAt(const rt::Form& form, POINT screenPoint) {
    for (rt::Control* button : form.withPrefix(kCustomButtonPrefix)) {
        RECT rect{};
        if (!button->hwnd() || !IsWindowVisible(button->hwnd()) || !GetWindowRect(button->hwnd(), &rect)) continue;
        if (PtInRect(&rect, screenPoint)) return button;
    }
    return nullptr;
}

DropPlan planFor(const rt::Form& form, const std::vector<std::wstring>& paths, POINT screenPoint) {
    std::vector<DroppedItem> items;
    for (const std::wstring& path : paths) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        items.push_back({toU16(path), attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)});
    }
    BoundSlots bound{};
    for (rt::Control* button : form.withPrefix(kCustomButtonPrefix)) {
        const int slot = customSlot(button->name());
        if (slot >= 1 && slot <= kCustomButtonCount) bound[static_cast<size_t>(slot)] = !button->tag().empty();
    }
    const rt::Control* target = customButtonAt(form, screenPoint);
    return planDrop(items, target ? customSlot(target->name()) : 0, bound);
}

} // namespace

std::wstring onFilesDropped(rt::Form& form, const std::vector<std::wstring>& paths, POINT screenPoint,
                            const std::function<void()>& showCustomPage) {
    const bool onButton = customButtonAt(form, screenPoint) != nullptr;
    const DropPlan plan = planFor(form, paths, screenPoint);
    int unstorable = 0;
    for (const DropBinding& binding : plan.bindings) {
        rt::Control* button = form.find(kCustomButtonPrefix + std::to_wstring(binding.slot));
        if (!button) continue;
        const std::wstring path = fromU16(binding.path);
        const std::optional<std::wstring> stored = settings::pathForSettings(path);
        if (!stored) ++unstorable;
        bindButton(*button, path, fromU16(binding.name), stored);
    }
    if (!onButton && !plan.bindings.empty() && showCustomPage) showCustomPage();
    std::wstring said = fromU16(leftOutMessage(plan));
    if (unstorable > 0) {
        if (!said.empty()) said += L"\r\n";
        said += std::to_wstring(unstorable) + L" 个文件的路径含有无法保存的字符，本次运行中有效，下次启动时不会恢复";
    }
    return said;
}

void onCustomButtonRightDown(rt::Control& button) {
    const int slot = customSlot(button.name());
    if (slot == 0) return;
    HWND owner = button.form().hwnd();
    const std::optional<std::wstring> path = rt::openFileDialog(owner, kDialogTitle, kDialogFilter, kDialogFolder);
    if (!path) return;
    const std::wstring suggestion = fromU16(suggestedName(toU16(*path)));
    const std::optional<std::wstring> name = rt::inputBox(owner, L"请输入自定义音效名称", L"输入", suggestion);
    if (!name) return;
    // A path the settings cannot hold keeps the previous binding stored; this one lasts for the run.
    const std::optional<std::wstring> stored = settings::pathForSettings(*path);
    if (!stored)
        rt::messageBox(settings::kPathNotStoredText, settings::kPathNotStoredTitle, MB_OK | MB_ICONWARNING, owner);
    bindButton(button, *path, *name, stored);
}

void onCustomButtonClicked(rt::Control& button) {
    const std::wstring path = button.tag();
    // Unlike a built-in clip, a missing file leaves the playing clip alone.
    if (!fileExists(path)) return;
    // The gain is at hand or it is 0 dB: a file still being measured plays at once at its own level.
    const bool matched = loudness && playSetting(loudnessOption()) != 0;
    playClip(path, &button, matched ? loudness->gainFor(customSlot(button.name()), path) : 0.0);
}

} // namespace board
