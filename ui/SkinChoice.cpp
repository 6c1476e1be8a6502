/*
 * Keeps a file-level context from setUpSkinChoice and binds the six skin menu entries: five
 * built-in skins from resources, then a custom file. Applying a skin sets it on the engine, moves
 * the single check mark and writes the choice to the skin settings file. applySavedSkin replays a
 * stored value at start-up. The transparency slider sets the tab control's alpha and stores the
 * value. skinMenu is created on first use with empty handlers, so entries do nothing until
 * setUpSkinChoice has run.
 */
#include "ui/SkinChoice.h"

#include "runtime/Dialogs.h"
#include "runtime/Form.h"
#include "runtime/Resources.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "settings/StoredPath.h"
#include "skin/SkinEngine.h"
#include "ui/AutoHide.h"

#include <array>

namespace ui {
namespace {

struct BuiltInSkin {
    std::wstring_view code;
    const wchar_t* resource;
};
// In the order of their menu entries; the custom skin's entry follows them.
constexpr std::array<BuiltInSkin, 5> kBuiltInSkins{
    {{L"0", L"SKIN_0"}, {L"2", L"SKIN_2"}, {L"3", L"SKIN_3"}, {L"4", L"SKIN_4"}, {L"6", L"SKIN_6"}}};
// This is the index of the custom entry, after the five built-ins at 0 to 4.
constexpr size_t kCustomEntry = 5;

// The handlers read this at call time, so they see whatever setUpSkinChoice stored last.
SkinChoiceContext context;

void checkOnly(size_t entry) {
    // Exactly one entry ends up checked.
    for (size_t i = 0; i < skinMenu().size(); ++i) skinMenu().setChecked(i, i == entry);
}

void writeSkinSetting(const std::wstring& value) {
    settings::SettingsStore::write(settings::settingsFile(settings::kSkinSettings), L"皮肤选项", L"当前皮肤",
                                   value.c_str());
}

} // namespace

std::span<const std::byte> builtInSkinImage(std::wstring_view code) {
    for (const BuiltInSkin& s : kBuiltInSkins)
        if (s.code == code) return rt::resourceBytes(s.resource);
    return {};
}

void setUpSkinChoice(SkinChoiceContext c) {
    context = std::move(c);
    // A picture file is applied once it has loaded, after applySkinFile has returned.
    if (context.engine) context.engine->onSkinLoaded = context.refreshStrip;
    for (size_t i = 0; i < kBuiltInSkins.size(); ++i) {
        const std::wstring_view code = kBuiltInSkins[i].code;
        // code refers to the constexpr table, so capturing the view by value stays valid.
        skinMenu().setHandler(i, [code] {
            applyBuiltInSkin(code);
            if (context.refreshStrip) context.refreshStrip();
        });
    }
    skinMenu().setHandler(kCustomEntry, onCustomSkin);
}

void applyBuiltInSkin(std::wstring_view code) {
    for (size_t i = 0; i < kBuiltInSkins.size(); ++i) {
        if (kBuiltInSkins[i].code != code) continue;
        if (context.engine) context.engine->setSkin({.image = builtInSkinImage(code), .mode = 0});
        checkOnly(i);
        writeSkinSetting(std::wstring(code));
        // A code not in the table changes nothing: no engine call, no check and no write.
        return;
    }
}

void applySkinFile(const std::wstring& path, HWND owner) {
    if (context.engine) context.engine->setSkin({.fileName = path, .mode = 0});
    checkOnly(kCustomEntry);
    // When pathForSettings gives no value, the skin applies for this run only. The warning shows
    // only when an owner is given; applySavedSkin passes none.
    const std::optional<std::wstring> stored = settings::pathForSettings(path);
    if (!stored && owner)
        rt::messageBox(settings::kPathNotStoredText, settings::kPathNotStoredTitle, MB_OK | MB_ICONWARNING, owner);
    if (stored) writeSkinSetting(*stored);
}

void onCustomSkin() {
    HWND owner = context.owner;
    // Without programDir, the dialog starts at the relative "自定义皮肤".
    const std::wstring programDir = context.programDir ? *context.programDir : std::wstring();
    const std::optional<std::wstring> path = rt::openFileDialog(owner, L"", L"", programDir + L"自定义皮肤");
    if (!path) return;
    applySkinFile(*path, owner);
    if (context.refreshStrip) context.refreshStrip();
}

void onTransparencyChanged(rt::Form& form) {
    rt::Control* slider = form.find(L"滑块条2");
    rt::Control* board = form.find(L"高级选择夹1");
    // Without the slider nothing happens. Without the tab control the value is still stored.
    if (!slider) return;
    const int opacity = slider->position();
    if (context.engine && board) context.engine->setContainerAlpha(board->hwnd(), opacity);
    settings::SettingsStore::write(settings::settingsFile(settings::kTransparencySettings), L"背景色", L"透明度",
                                   std::to_wstring(opacity).c_str());
    if (context.refreshStrip) context.refreshStrip();
}

void restoreTransparencySlider(rt::Form& form) {
    // The default "255" means fully opaque when nothing is stored.
    const int opacity = settings::SettingsStore::readInt(
        settings::settingsFile(settings::kTransparencySettings), L"背景色", L"透明度", L"255");
    if (rt::Control* slider = form.find(L"滑块条2")) slider->setPosition(opacity);
}

void applySavedSkin(rt::Form&, const std::wstring& value) {
    if (value == L"1" || value == L"5") return; // codes of no skin: the start-up picture stays
    for (const BuiltInSkin& s : kBuiltInSkins)
        if (s.code == value) return applyBuiltInSkin(value);
    // Any other value is taken as an image path and applied without an owner, so a path that
    // cannot be stored raises no message box.
    skinMenu().setChecked(kCustomEntry, true);
    applySkinFile(value);
}

rt::PopupMenu& skinMenu() {
    // This runs once on the first call. Its handlers stay empty until setUpSkinChoice replaces
    // them.
    static rt::PopupMenu menu = [] {
        rt::PopupMenu m;
        for (const wchar_t* text : {L"系统默认", L"蓝天白云", L"绚彩紫色", L"悠然百合", L"琴随心声", L"自定义皮肤"})
            m.add(text, [] {});
        return m;
    }();
    return menu;
}

void showSkinMenuFor(HWND owner) {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) return;
    const ScreenPoint corner = skinMenuCorner({cursor.x, cursor.y});
    skinMenu().show(owner, POINT{corner.x, corner.y});
}

// Before setUpSkinChoice, context.owner is null.
void showSkinMenu() { showSkinMenuFor(context.owner); }

} // namespace ui
