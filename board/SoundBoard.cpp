#include "board/SoundBoard.h"

#include "audio/AudioPlayer.h"
#include "audio/CurrentStream.h"
#include "audio/OutputChannel.h"
#include "board/CustomSoundText.h"
#include "board/CustomSounds.h"
#include "board/Hotkeys.h"
#include "board/NowPlaying.h"
#include "board/PlayOptions.h"
#include "board/PlaySettings.h"
#include "runtime/Form.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"

namespace board {
namespace {

NowPlaying* nowPlaying = nullptr;
BoardContext context;
// The main window, whose volume slider sets each clip's volume.
rt::Form* mainWindow = nullptr;

} // namespace

// Every read goes to the file: an option changed by hand while the program runs counts from the next use.
int playSetting(const PlayOption& option) {
    if (context.playSettings) return context.playSettings->value(option);
    return parseOption(option, settings::SettingsStore::read(settings::settingsFile(settings::kMainSettings),
                                                             kPlaySection, option.key));
}

void setNowPlaying(NowPlaying* display) { nowPlaying = display; }

const BoardContext& boardContext() { return context; }

void setUpBoard(rt::Form& form, const BoardContext& c) {
    context = c;
    mainWindow = &form;
    // In layout order, which decides who gets a combination stored twice and which ids are handed out.
    // Every clip button shares the handlers of the first one; they act on the button that raised the event.
    // Hundreds of keys read from one look at the file.
    const settings::SettingsView settings(settings::settingsFile(settings::kMainSettings));
    int order = 0;
    for (rt::Control* button : form.withPrefix(kSoundButtonPrefix)) {
        setUpHotkey(form, *button, settings, order++);
        if (button->name() != kFirstSoundButton) form.route(button->name(), kFirstSoundButton);
    }
    if (rt::Control* stop = form.find(kStopButton)) setUpHotkey(form, *stop, settings, order);
    ++order;
    setUpCustomButtons(form, settings);
    // The custom buttons' keys come last: of two buttons stored with one combination a built-in one keeps it.
    for (rt::Control* button : form.withPrefix(kCustomButtonPrefix)) setUpHotkey(form, *button, settings, order++);
}

std::wstring clipPath(const rt::Control& button) {
    return (context.programDir ? *context.programDir : std::wstring()) + L"data\\music\\" + button.caption() +
           L".mp3";
}

void playClip(const std::wstring& path, const rt::Control* source, double gainDb) {
    audio::AudioPlayer& player = *context.player;
    audio::CurrentStream& current = *context.currentStream;
    current.free();
    current.replace(player.createStream(path));
    const HSTREAM currentStream = current.get();
    audio::applyVolume(mainWindow, player, currentStream);
    if (gainDb != 0.0) player.setStreamGain(currentStream, static_cast<float>(gainDb));
    player.play(currentStream, true);
    if (!nowPlaying) return;
    // The button's page in the strip: the board's pages are the strip's items, in order.
    const int page = source ? source->spec().page : -1;
    nowPlaying->started({.stream = currentStream,
                         .button = source ? source->hwnd() : nullptr,
                         .stripItem = page >= 0 ? page + 1 : 0,
                         .endWarning = playSetting(endWarningOption()),
                         .show = playSetting(showProgressOption()) != 0});
}

void onSoundButtonClicked(rt::Control& button) {
    if (button.hwnd()) playClip(clipPath(button), &button);
}

void onStopClicked(rt::Control&) {
    const HSTREAM currentStream = context.currentStream->get();
    if (!currentStream) return;
    audio::AudioPlayer& player = *context.player;
    // With a fade set, a playing clip fades out and is freed when silent; a second stop during the fade
    // stops at once, as does any stop the library cannot fade.
    if (nowPlaying && !nowPlaying->fading() && player.isActive(currentStream) == BASS_ACTIVE_PLAYING)
        if (const int fade = playSetting(stopFadeOption());
            fade > 0 && player.fadeOutStop(currentStream, fade)) {
            nowPlaying->fadeStarted();
            return;
        }
    player.stop(currentStream);
    if (nowPlaying) nowPlaying->update();
}

} // namespace board
