#include "board/SoundBoard.h"

#include "app/Globals.h"
#include "app/SettingsStore.h"
#include "audio/AudioPlayer.h"
#include "audio/OutputChannel.h"
#include "board/CustomSounds.h"
#include "board/Hotkeys.h"
#include "board/NowPlaying.h"
#include "board/PlayOptions.h"
#include "runtime/Form.h"

namespace board {
namespace {

NowPlaying* nowPlaying = nullptr;

} // namespace

// Every read goes to the file: an option changed by hand while the program runs counts from the next use.
int playSetting(const PlayOption& option) {
    return parseOption(option, app::SettingsStore::read(app::settingsFile(app::kMainSettings), kPlaySection, option.key));
}

void setNowPlaying(NowPlaying* display) { nowPlaying = display; }

void setUpBoard(rt::Form& form) {
    // In layout order, which decides who gets a combination stored twice and which ids are handed out.
    // Every clip button shares the handlers of the first one; they act on the button that raised the event.
    // Hundreds of keys read from one look at the file.
    const app::SettingsView settings(app::settingsFile(app::kMainSettings));
    for (rt::Control* button : form.withPrefix(kSoundButtonPrefix)) {
        setUpHotkey(form, *button, settings);
        if (button->name() != kFirstSoundButton) form.route(button->name(), kFirstSoundButton);
    }
    if (rt::Control* stop = form.find(kStopButton)) setUpHotkey(form, *stop, settings);
    setUpCustomButtons(form, settings);
}

std::wstring clipPath(const rt::Control& button) {
    return app::programDir + L"data\\music\\" + button.caption() + L".mp3";
}

void playClip(const std::wstring& path, const rt::Control* source, double gainDb) {
    audio::AudioPlayer& player = *app::audioPlayer;
    player.freeStream(app::currentStream);
    app::currentStream = player.createStream(path);
    audio::applyVolume();
    if (gainDb != 0.0) player.setStreamGain(app::currentStream, static_cast<float>(gainDb));
    player.play(app::currentStream, true);
    if (!nowPlaying) return;
    // The button's page in the strip: the board's pages are the strip's items, in order.
    const int page = source ? source->spec().page : -1;
    nowPlaying->started({.stream = app::currentStream,
                         .button = source ? source->hwnd() : nullptr,
                         .stripItem = page >= 0 ? page + 1 : 0,
                         .endWarning = playSetting(endWarningOption()),
                         .show = playSetting(showProgressOption()) != 0});
}

void onSoundButtonClicked(rt::Control& button) {
    if (button.hwnd()) playClip(clipPath(button), &button);
}

void onStopClicked(rt::Control&) {
    if (!app::currentStream) return;
    audio::AudioPlayer& player = *app::audioPlayer;
    // With a fade set, a playing clip fades out and is freed when silent; a second stop during the fade
    // stops at once, as does any stop the library cannot fade.
    if (nowPlaying && !nowPlaying->fading() && player.isActive(app::currentStream) == BASS_ACTIVE_PLAYING)
        if (const int fade = playSetting(stopFadeOption()); fade > 0 && player.fadeOutStop(app::currentStream, fade)) {
            nowPlaying->fadeStarted();
            return;
        }
    player.stop(app::currentStream);
    if (nowPlaying) nowPlaying->update();
}

} // namespace board
