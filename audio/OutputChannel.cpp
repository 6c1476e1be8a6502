#include "audio/OutputChannel.h"

#include "audio/AudioPlayer.h"
#include "audio/BassLibrary.h"
#include "audio/ChannelList.h"
#include "runtime/Form.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"

#include <windows.h>

namespace audio {
namespace {

constexpr wchar_t kChannelList[] = L"组合框1";
constexpr wchar_t kVolumeSlider[] = L"滑块条1";

void addEntry(HWND list, std::wstring_view text, int value) {
    const auto index = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::wstring(text).c_str()));
    if (index >= 0) SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
}

std::wstring fromUtf8(const char* text) {
    if (!text || !*text) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

constexpr std::wstring_view kLostMark = L"（已断开）";
// The stored name of the chosen device, beside its position (`passage`).
constexpr wchar_t kDeviceNameKey[] = L"deviceName";

std::wstring widen(const std::string& text) { return fromUtf8(text.c_str()); }

// The list's entries and the device open now. The list is one control of the one main window.
ChannelList channels;
// After a switch that failed, the list's tooltip says so until the next one succeeds.
std::wstring failedTip;
// What the list shows of the library's word that the chosen device is gone.
bool shownLost = false;

// The channel list's door to the library, through the player.
class BassDevices final : public OutputDevices {
  public:
    explicit BassDevices(AudioPlayer& player) : player_(player) {}

    std::vector<ListedDevice> list() override {
        std::vector<ListedDevice> out;
        // Device n is entry n - 1: the library numbers its devices without gaps.
        for (BASS_DWORD n = 1; n <= BASS_DWORD(ChannelList::kMaxDevices); ++n) {
            BASS_DEVICEINFO info{};
            if (!SB_BASS(BASS_GetDeviceInfo)(n, &info)) break;
            out.push_back({info.driver ? info.driver : "", info.name ? info.name : ""});
        }
        return out;
    }
    bool open(int number) override {
        player_.free();
        return player_.init(number);
    }
    std::string openedId() override {
        const auto device = static_cast<int>(SB_BASS(BASS_GetDevice)());
        BASS_DEVICEINFO info{};
        if (device <= 0 || !SB_BASS(BASS_GetDeviceInfo)(static_cast<BASS_DWORD>(device), &info) || !info.driver)
            return {};
        return info.driver;
    }
    bool lost() override {
        static DeviceLostQuery isLost = nullptr;
        if (!isLost) isLost = deviceLostQuery();
        return isLost && isLost() != 0;
    }

  private:
    AudioPlayer& player_;
};

// Shows the entries, the selection and the tooltip as they stand; raises no event.
void showEntries(rt::Control& control) {
    HWND list = control.hwnd();
    if (!list) return;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const auto& entries = channels.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool marked = entries[i].gone || (int(i) == channels.selected() && shownLost);
        const std::wstring name = widen(entries[i].name);
        addEntry(list, marked ? lostEntryText(name) : name, static_cast<int>(i));
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(channels.selected()), 0);
    const bool lostNow = channels.selected() >= 0 &&
                         (entries[size_t(channels.selected())].gone || shownLost);
    control.form().setTooltip(control, lostNow ? std::wstring(kLostChannelTip) : failedTip);
}

// Reads the devices again and shows what changed.
void refresh(rt::Control& control, AudioPlayer& player) {
    BassDevices devices(player);
    channels.update(devices.list());
    showEntries(control);
}

// The player the list was filled with; the list is read again through it.
AudioPlayer* listPlayer = nullptr;

} // namespace

const wchar_t kLostChannelTip[] = L"所选输出设备已断开，声音暂由系统默认输出播放；设备重新接入后自动切回。";

std::wstring lostEntryText(std::wstring_view name) { return std::wstring(name) + std::wstring(kLostMark); }

std::wstring failedSwitchTip(std::wstring_view wanted, std::wstring_view playing) {
    if (playing.empty()) return L"无法打开“" + std::wstring(wanted) + L"”，也没有其他设备可以播放。";
    return L"无法打开“" + std::wstring(wanted) + L"”，声音仍由“" + std::wstring(playing) + L"”播放。";
}

void showOutputState(rt::Form& form) {
    rt::Control* control = form.find(kChannelList);
    if (!listPlayer || !control || !control->hwnd()) return;
    BassDevices devices(*listPlayer);
    const bool lost = devices.lost();
    if (lost == shownLost) return;
    // The library found the chosen device gone, or back: the list is read again to show it.
    shownLost = lost;
    refresh(*control, *listPlayer);
}

void onOutputChannelDropDown(rt::Control& list, AudioPlayer& player) { refresh(list, player); }

void fillOutputChannels(rt::Form& form, AudioPlayer& player, int passage) {
    rt::Control* control = form.find(kChannelList);
    listPlayer = &player;
    BassDevices devices(player);
    player.init();
    const auto device = static_cast<int>(SB_BASS(BASS_GetDevice)());
    if (device <= 0) {
        // No default device: name the output pairs of a multi-channel card and ask for them anyway.
        channels.fillFallback();
        channels.select(channels.startPosition(passage, ""));
    } else {
        channels.fillDevices(devices.list());
        const std::wstring name = settings::SettingsStore::read(settings::settingsFile(settings::kMainSettings),
                                                               settings::kMusicSection, kDeviceNameKey, L"");
        channels.select(channels.startPosition(passage, toUtf8(name)));
    }
    channels.openSelected(devices);
    shownLost = devices.lost();
    if (control) showEntries(*control);
}

void onOutputChannelChanged(rt::Control& list, AudioPlayer& player) {
    const auto position = static_cast<int>(SendMessageW(list.hwnd(), CB_GETCURSEL, 0, 0));
    if (position < 0 || position >= static_cast<int>(channels.entries().size())) return;
    const std::wstring wanted = widen(channels.entries()[size_t(position)].name);
    BassDevices devices(player);
    const ChannelList::Outcome outcome = channels.choose(position, devices);
    shownLost = devices.lost();
    if (!outcome.switched) {
        // The device that played before plays on (or the default): the list shows it chosen and says why.
        failedTip = failedSwitchTip(wanted, outcome.playing ? widen(outcome.playing->name) : std::wstring());
        showEntries(list);
        rt::messageBox(L"设备初始化失败！", L"失败", MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return;
    }
    failedTip.clear();
    showEntries(list);
    const auto file = settings::settingsFile(settings::kMainSettings);
    settings::SettingsStore::write(file, settings::kMusicSection, L"passage",
                                   std::to_wstring(channels.selected()).c_str());
    settings::SettingsStore::write(file, settings::kMusicSection, kDeviceNameKey, wanted.c_str());
    rt::messageBox(L"设备" + wanted + L"初始化成功！", L"信息：", MB_OK | MB_TASKMODAL);
}

void onVolumeChanged(rt::Control& slider, AudioPlayer& player, HSTREAM stream) {
    settings::SettingsStore::write(settings::settingsFile(settings::kMainSettings), settings::kMusicSection,
                                   L"volume", std::to_wstring(slider.position()).c_str());
    applyVolume(&slider.form(), player, stream);
}

void applyVolume(const rt::Form* form, AudioPlayer& player, HSTREAM stream) {
    const rt::Control* slider = form ? form->find(kVolumeSlider) : nullptr;
    const int position = slider ? slider->position() : 100;
    player.setStreamVolume(stream, static_cast<float>(position) / 100.0f);
}

} // namespace audio
