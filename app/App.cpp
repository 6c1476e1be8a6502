#include "app/App.h"

#include "app/Globals.h"
#include "audio/AudioPlayer.h"
#include "audio/CurrentStream.h"
#include "audio/BassLibrary.h"
#include "audio/OutputChannel.h"
#include "audio/SystemAudioWarmUp.h"
#include "board/BoardTransfer.h"
#include "board/CustomSoundText.h"
#include "board/CustomSounds.h"
#include "board/Hotkeys.h"
#include "board/LoudnessMatching.h"
#include "board/NowPlaying.h"
#include "board/PlayOptions.h"
#include "board/PlaySettings.h"
#include "board/SoundBoard.h"
#include "draw/GdiplusRuntime.h"
#include "maint/Links.h"
#include "maint/StartupTrace.h"
#include "maint/WorkingSet.h"
#include "runtime/Form.h"
#include "runtime/Resources.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "skin/PageStrip.h"
#include "skin/SkinEngine.h"
#include "ui/ControlWrapper.h"
#include "ui/FileDropTarget.h"
#include "ui/HotkeyDialog.h"
#include "ui/HotkeyList.h"
#include "ui/MainWindowLayout.h"
#include "ui/Notice.h"
#include "ui/OptionsMenu.h"
#include "ui/SkinChoice.h"
#include "ui/WindowBehaviours.h"

#include <commctrl.h>
#include <ole2.h>
#include <windows.h>

#include <array>
#include <cstdio>

namespace app {

using settings::kMainSettings;
using settings::kMusicSection;
using settings::kSkinSettings;
using settings::settingsFile;
using settings::SettingsStore;

std::wstring programDir;
audio::CurrentStream* currentStream = nullptr;
HMODULE mainModule = nullptr;
int childIdCounter = 0;
audio::AudioPlayer* audioPlayer = nullptr;
skin::SkinEngine* skinEngine = nullptr;
skin::PageStrip* pageStrip = nullptr;
HotkeyValue* hotkeyValue = nullptr;
ui::ControlWrapper* controlWrapper = nullptr;
rt::Form* mainWindow = nullptr;

namespace {

// The board's pages, as the page strip and the list of keys name them.
constexpr std::wstring_view kPageNames[] = {L"主持人专用", L"MC喊麦专用", L"搞笑类音效",
                                            L"人物类音效", L"生活类音效", L"自定义音效"};

// The playing clip on view; made with the board, gone before the objects it shows with.
std::unique_ptr<board::NowPlaying> nowPlaying;
// The playing options as they count, and the note that tells the host when a choice cannot be kept.
std::unique_ptr<board::PlaySettings> playSettings;
std::unique_ptr<ui::Notice> notice;
// The custom buttons' loudness matching; its measuring thread calls into the audio library, so it ends
// before the library is let go.
std::unique_ptr<board::LoudnessMatching> loudnessMatching;

// OLE on the window's thread, for files dragged onto the window; kept until the program ends.
struct OleSession {
    const bool ready = SUCCEEDED(OleInitialize(nullptr));
    OleSession() = default;
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
    ~OleSession() {
        if (ready) OleUninitialize();
    }
};
std::unique_ptr<OleSession> oleSession;
// Files dropped on the window bind custom buttons; what a drop left out is said in the notice balloon. The
// target is revoked before the window goes.
std::unique_ptr<ui::FileDropTarget> fileDropTarget;

void acceptDroppedFiles(rt::Form& form) {
    oleSession = std::make_unique<OleSession>();
    if (!oleSession->ready) return;
    fileDropTarget = std::make_unique<ui::FileDropTarget>(
        form.hwnd(), [&form](const ui::DroppedFiles& drop) {
            const std::wstring leftOut = board::onFilesDropped(form, drop.paths, drop.screenPoint, [] {
                if (pageStrip) pageStrip->selectItem(6);
            });
            if (!leftOut.empty() && notice) notice->show(form.hwnd(), drop.screenPoint, L"", leftOut);
        });
}

void stopAcceptingDroppedFiles() {
    fileDropTarget.reset();
}

std::unique_ptr<board::LoudnessMatching> makeLoudnessMatching() {
    using MeasureFn = decltype(&BASSX_MeasureLoudness);
    const auto measure = reinterpret_cast<MeasureFn>(audio::bassExtension("BASSX_MeasureLoudness"));
    if (!measure) return nullptr; // another bass.dll: every file plays at its own level
    // Why a measurement failed: a file that is not audio is remembered, one that could not be read is not.
    const auto lastError = reinterpret_cast<decltype(&BASS_LastError)>(audio::bassExtension("BASS_LastError"));
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    return std::make_unique<board::LoudnessMatching>(
        settingsFile(kMainSettings),
        [measure, lastError](const std::wstring& path, const std::atomic<int>& cancel) {
            using Outcome = board::LoudnessMatching::Outcome;
            BASSX_LOUDNESS result{};
            const std::string file = audio::toUtf8(path);
            // The library reads the flag as a plain aligned int; std::atomic<int> is one.
            if (!measure(file.c_str(), reinterpret_cast<const volatile int*>(&cancel), &result)) {
                // The error is kept per thread: this one's.
                switch (lastError ? lastError() : BASS_ERROR_UNKNOWN) {
                case BASS_ERROR_FILEFORM:
                case BASS_ERROR_CODEC:
                    return Outcome::notMeasurable(); // not audio we decode, for as long as it is unchanged
                default:
                    return Outcome::unreadable(); // locked, cut off part-way, out of memory: tried next start
                }
            }
            if (result.seconds <= 0) return Outcome::notMeasurable(); // nothing decoded
            return Outcome::measured({result.integrated, result.truePeak});
        },
        board::referenceLufs());
}

void loadCaptionIcon() {
    HMODULE module = GetModuleHandleW(nullptr);
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(129));
    if (!icon) icon = LoadIconW(module, L"DEFAULT_ICON");
    skinEngine->captionIcon = icon;
}

void initAtlControlHost() {
    // Hosting of ActiveX controls in the form runtime; kept loaded for the process's life.
    static HMODULE atl = LoadLibraryW(L"atl.dll");
    if (!atl) return;
    using AtlAxWinInitFn = BOOL(WINAPI*)();
    if (auto init = reinterpret_cast<AtlAxWinInitFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit"))))
        init();
}

void onPageSelected(int item) {
    // A press between two items reports item 0: the page shown stays (there is no page -1 to show).
    if (mainWindow && item >= 1) mainWindow->selectPage(L"高级选择夹1", item - 1);
}

void bindEvents(rt::Form& form) {
    using rt::EventKind;
    form.bind(board::kFirstSoundButton, EventKind::Click,
              [](rt::Control& source, const rt::EventArgs&) { board::onSoundButtonClicked(source); });
    form.bind(board::kStopButton, EventKind::Click,
              [](rt::Control& source, const rt::EventArgs&) { board::onStopClicked(source); });
    // Custom sounds and hotkeys.
    form.bind(board::kFirstSoundButton, EventKind::RightUp,
              [](rt::Control& source, const rt::EventArgs&) { board::onSoundButtonRightUp(source); });
    form.bind(board::kStopButton, EventKind::RightUp,
              [](rt::Control& source, const rt::EventArgs&) { board::onStopRightUp(source); });
    form.bind(board::kFirstCustomButton, EventKind::Click,
              [](rt::Control& source, const rt::EventArgs&) { board::onCustomButtonClicked(source); });
    form.bind(board::kFirstCustomButton, EventKind::RightDown,
              [](rt::Control& source, const rt::EventArgs&) { board::onCustomButtonRightDown(source); });
    form.bind(board::kHotkeyLabel, EventKind::Hotkey, [&form](rt::Control&, const rt::EventArgs& args) {
        board::onHotkeyFired(form, static_cast<int>(args.wParam));
    });
    form.bind(L"滑块条1", EventKind::PositionChanged, [](rt::Control& source, const rt::EventArgs&) {
        audio::onVolumeChanged(source, *audioPlayer, currentStream->get());
    });
    form.bind(L"滑块条2", EventKind::PositionChanged,
              [](rt::Control& source, const rt::EventArgs&) { ui::onTransparencyChanged(source.form()); });
    form.bind(L"组合框1", EventKind::SelectionChanged, [](rt::Control& source, const rt::EventArgs&) {
        audio::onOutputChannelChanged(source, *audioPlayer);
    });
    form.bind(L"组合框1", EventKind::DroppedDown, [](rt::Control& source, const rt::EventArgs&) {
        audio::onOutputChannelDropDown(source, *audioPlayer);
    });
    // Window behaviours and the links.
    auto onForm = [&form](void (*handler)(rt::Form&)) {
        return [&form, handler](rt::Control&, const rt::EventArgs&) { handler(form); };
    };
    auto plain = [](void (*handler)()) { return [handler](rt::Control&, const rt::EventArgs&) { handler(); }; };
    form.bind(L"时钟1", EventKind::Tick, [&form](rt::Control&, const rt::EventArgs&) {
        ui::onAutoHideTick(form);
        audio::showOutputState(form);
    });
    form.bind(L"单选框1", EventKind::Click, onForm(ui::onTopmostOn));
    form.bind(L"单选框2", EventKind::Click, onForm(ui::onTopmostOff));
    form.bind(L"按钮3", EventKind::Click, onForm(ui::onDockLeft));
    form.bind(L"按钮4", EventKind::Click, onForm(ui::onDockRight));
    form.bind(L"按钮1", EventKind::Click, plain(maint::openShopPage));
    form.bind(L"按钮2", EventKind::Click, plain(maint::openWebSite));
    form.bind(L"图片框3", EventKind::LeftDown, [](rt::Control&, const rt::EventArgs&) { maint::openContactLink(0); });
    form.bind(L"图片框1", EventKind::LeftDown, [](rt::Control&, const rt::EventArgs&) { maint::openContactLink(1); });
}

} // namespace

void onMainWindowCreated(rt::Form& form, audio::SystemAudioWarmUp& audioWarmUp) {
    maint::markStartup(L"controls");
    mainWindow = &form;
    bindEvents(form);

    // 1. Auto-hide check box (window behaviours).
    ui::restoreAutoHideCheckBox(form);

    // 2.–3. The default skin and control transparency (skin engine).
    skinEngine->setSkin({.image = ui::builtInSkinImage(L"0"),
                         .backgroundColour = GetSysColor(COLOR_BTNFACE),
                         .accentColour = RGB(81, 174, 81),
                         .mode = 0});
    skinEngine->setControlTransparency(true, 0);

    // 4. Transparency slider (skin choice); nothing else is done with the value here.
    ui::restoreTransparencySlider(form);

    // 5.–6. Skin the window and add the skin menu's caption button (skin engine).
    skinEngine->attachWindow(form.hwnd(), {.resizable = false});
    skinEngine->addCaptionButton(form.hwnd(), rt::resourceBytes(L"GLYPH_SKIN"), L"换皮肤", ui::showSkinMenu);
    // The options, left of the shirt (each button added goes to the left of those before it).
    playSettings = std::make_unique<board::PlaySettings>(settingsFile(kMainSettings));
    notice = std::make_unique<ui::Notice>();
    playSettings->onChosen = [&form](const board::PlayOption&, bool kept) {
        // A clip that plays now shows the new options at once, not from the next clip on.
        if (nowPlaying)
            nowPlaying->optionsChanged(playSettings->value(board::endWarningOption()),
                                       playSettings->value(board::showProgressOption()) != 0);
        if (kept) return;
        POINT at{};
        GetCursorPos(&at);
        notice->show(form.hwnd(), at, L"设置无法保存",
                     L"xnKxConfig.ini 无法写入（只读的文件或文件夹，或写保护的存储设备）。"
                     L"这次的选择在本次运行中有效，下次启动时不会保留。");
    };
    skinEngine->addCaptionButton(form.hwnd(), rt::resourceBytes(L"GLYPH_MENU"), L"选项", [&form] {
        ui::showOptionsMenu(form.hwnd(), *playSettings,
                            {{L"导出自定义音效…", [&form] { board::exportCustomBoard(form); }},
                             {L"导入自定义音效…",
                              [&form] {
                                  board::importCustomBoard(form, loudnessMatching.get(), [] {
                                      if (pageStrip) pageStrip->selectItem(6);
                                  });
                              }},
                             {L"快捷键一览…", [&form] {
                                  ui::showHotkeyList(form, {.engine = skinEngine, .pageNames = kPageNames});
                              }}});
    });

    // 7. Translucent panels, the page strip and transparent labels (skin engine).
    auto handleOf = [&form](const wchar_t* name) {
        rt::Control* c = form.find(name);
        return c ? c->hwnd() : nullptr;
    };
    skinEngine->attachContainer(handleOf(L"高级选择夹1"), {.fillColour = GetSysColor(COLOR_BTNFACE), .fillAlpha = 100});
    pageStrip->attach(handleOf(L"标签1"), {.itemWidth = 70,
                                          .itemStyle = 2,
                                          .frameStyle = 2,
                                          .radioMode = true,
                                          .colour = GetSysColor(COLOR_BTNFACE),
                                          .alpha = 0});
    for (const std::wstring_view text : kPageNames) pageStrip->addItem(text);
    pageStrip->setChangeHandler(onPageSelected);
    for (const wchar_t* label : {L"标签2", L"标签4", L"标签12"}) skinEngine->attachTransparentControl(handleOf(label));
    skinEngine->attachContainer(handleOf(L"分组框1"), {.fillColour = GetSysColor(COLOR_BTNFACE), .fillAlpha = 30});

    // 8. The saved skin (skin choice).
    ui::setUpSkinChoice({skinEngine, [] { pageStrip->refresh(); }, form.hwnd(), &programDir});
    ui::applySavedSkin(form, SettingsStore::read(settingsFile(kSkinSettings), L"皮肤选项", L"当前皮肤", L"0"));
    maint::markStartup(L"skin");

    // 9. The program folder; the audio library is looked for in its plugins folder first.
    programDir = rt::executableFolder() + L"\\";
    audio::setBassSearchFolder(programDir + L"plugins\\");

    // 10. Output channel: fills the list and initialises the audio library.
    audioWarmUp.wait();
    audio::fillOutputChannels(
        form, *audioPlayer,
        SettingsStore::readInt(settingsFile(kMainSettings), kMusicSection, L"passage", L"1"));
    audioWarmUp.finish();
    maint::markStartup(L"audio");

    // 11. Volume; setting the slider from code writes nothing back.
    if (rt::Control* volume = form.find(L"滑块条1"))
        volume->setPosition(
            SettingsStore::readInt(settingsFile(kMainSettings), kMusicSection, L"volume", L"100"));

    // 12. The board: routing, saved hotkeys and tooltips, custom buttons (whose files are measured for
    // loudness matching where no measurement is stored).
    loudnessMatching = makeLoudnessMatching();
    board::setLoudnessMatching(loudnessMatching.get());
    board::setUpBoard(form, {.player = audioPlayer,
                             .currentStream = currentStream,
                             .programDir = &programDir,
                             .playSettings = playSettings.get(),
                             .openHotkeyDialog =
                                 ui::hotkeyDialogOpener({.wrapper = controlWrapper, .lastValue = hotkeyValue}),
                             .markRefused = [](HWND button, bool refused) {
                                 if (skinEngine) skinEngine->setButtonMark(button, refused);
                             }});
    nowPlaying = std::make_unique<board::NowPlaying>(*audioPlayer, *skinEngine, *pageStrip, handleOf(board::kStopButton));
    nowPlaying->onFadeFinished = [](HSTREAM stream) {
        // The clip faded out after a stop: it is freed now, unless a later play request already did.
        if (stream == currentStream->get()) currentStream->free();
    };
    board::setNowPlaying(nowPlaying.get());

    // Files dragged from a file manager bind the custom buttons.
    acceptDroppedFiles(form);

    // 13. First run: the desktop shortcut (window behaviours).
    ui::createDesktopShortcut();
    maint::markStartup(L"board");
}

void onMainWindowCloseQuery(rt::Form&) {
    stopAcceptingDroppedFiles();
    // A measurement under way is cancelled, and its thread has ended before the library goes.
    board::setLoudnessMatching(nullptr);
    loudnessMatching.reset();
    // A fade under way ends here, with the stream.
    if (nowPlaying) nowPlaying->started({});
    currentStream->free();
    audioPlayer->free();
}

int run() {
    maint::markStartup(L"main");
    // Sibling files left by copies that ended in the middle of a settings write.
    for (const wchar_t* name :
         {settings::kMainSettings, settings::kAutoHideSettings, settings::kTopmostSettings,
          settings::kTransparencySettings, settings::kSkinSettings})
        settings::removeStaleTemporaries(settingsFile(name));

    // 1. The global objects, in this order.
    auto player = std::make_unique<audio::AudioPlayer>();
    audioPlayer = player.get();
    auto current = std::make_unique<audio::CurrentStream>(*player);
    currentStream = current.get();
    auto engine = std::make_unique<skin::SkinEngine>();
    skinEngine = engine.get();
    auto strip = std::make_unique<skin::PageStrip>(*engine);
    pageStrip = strip.get();
    auto hotkey = std::make_unique<HotkeyValue>();
    hotkeyValue = hotkey.get();
    auto wrapper = std::make_unique<ui::ControlWrapper>(childIdCounter, mainModule);
    controlWrapper = wrapper.get();

    // 2. The exit routine runs when this scope ends, after the message loop.
    struct ExitRoutine {
        std::unique_ptr<audio::AudioPlayer>& player;
        std::unique_ptr<audio::CurrentStream>& current;
        std::unique_ptr<skin::SkinEngine>& engine;
        std::unique_ptr<skin::PageStrip>& strip;
        std::unique_ptr<HotkeyValue>& hotkey;
        std::unique_ptr<ui::ControlWrapper>& wrapper;
        ~ExitRoutine() {
            stopAcceptingDroppedFiles();
            oleSession.reset();
            board::setLoudnessMatching(nullptr);
            loudnessMatching.reset();
            board::setNowPlaying(nullptr);
            nowPlaying.reset();
            notice.reset();
            playSettings.reset();
            programDir.clear();
            programDir.shrink_to_fit();
            currentStream = nullptr;
            current.reset();
            audioPlayer = nullptr;
            player.reset();
            skinEngine = nullptr;
            engine.reset(); // destroys the caption icon and shuts GDI+ down
            pageStrip = nullptr;
            strip.reset();
            hotkeyValue = nullptr;
            hotkey.reset();
            controlWrapper = nullptr;
            wrapper.reset();
        }
    } exitRoutine{player, current, engine, strip, hotkey, wrapper};

    // 3. Graphics and the skin engine's start values.
    skinEngine->gdiplusToken = draw::startGdiplus();
    loadCaptionIcon();
    skinEngine->firstSizePending = true;
    skinEngine->controlsTransparent = true;
    skinEngine->overlayAlpha = 160;
    skinEngine->accentColour = 0x00DDCA22;
    skinEngine->drawSliderFrame = true;
    skinEngine->glyphs = {rt::resourceBytes(L"GLYPH_HELP"),     rt::resourceBytes(L"GLYPH_MENU"),
                          rt::resourceBytes(L"GLYPH_MINIMIZE"), rt::resourceBytes(L"GLYPH_MAXIMIZE"),
                          rt::resourceBytes(L"GLYPH_RESTORE"),  rt::resourceBytes(L"GLYPH_CLOSE")};
    skinEngine->controlGlyphs = {rt::resourceBytes(L"GLYPH_CHECK_OFF"),  rt::resourceBytes(L"GLYPH_CHECK_ON"),
                                 rt::resourceBytes(L"GLYPH_ARROW_DOWN"), rt::resourceBytes(L"GLYPH_ARROW_UP"),
                                 rt::resourceBytes(L"GLYPH_ARROW_LEFT"), rt::resourceBytes(L"GLYPH_ARROW_RIGHT")};
    for (const wchar_t* name : {L"HELP", L"MENU", L"MINIMIZE", L"MAXIMIZE", L"RESTORE", L"CLOSE", L"SKIN",
                                L"CHECK_OFF", L"CHECK_ON"})
        skinEngine->largeGlyphs.push_back({rt::resourceBytes((std::wstring(L"GLYPH_") + name).c_str()),
                                           rt::resourceBytes((std::wstring(L"GLYPH_") + name + L"_4X").c_str())});
    // The skinned window procedure reports each loss of activation: the working set is trimmed then.
    skinEngine->onDeactivated = maint::trimWorkingSet;

    // 4.
    if (!mainModule) mainModule = GetModuleHandleW(nullptr);
    childIdCounter = 500;
    initAtlControlHost();

    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                             ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    maint::markStartup(L"globals");

    // The default skin's picture is decoded on another thread while this one makes the window and its
    // controls, and prepared as the saved choice "0" shows it (mode 0); the skin steps take it from there.
    skinEngine->decodeAhead(ui::builtInSkinImage(L"0"), 0);

    // Loading the system's audio driver takes a while and needs no window: it
    // runs beside the building of the window, until the output channel step.
    // (Started after the libraries above are loaded, not to hold them up.)
    audio::SystemAudioWarmUp audioWarmUp;

    // 5.–6. Load the main window, then run the message loop until it is destroyed.
    rt::Form window;
    if (!window.load(ui::mainWindowLayout(),
                     {[&audioWarmUp](rt::Form& form) { onMainWindowCreated(form, audioWarmUp); },
                      onMainWindowCloseQuery, nullptr, [](rt::Form&) { board::onBoardActivated(); }})) {
        const DWORD error = GetLastError();
        std::fprintf(stderr, "the main window could not be loaded: %s (error %lu)\n", window.loadFailure(), error);
        return 1;
    }
    maint::markStartup(L"shown");
    // The window and every control on it paint now, before the first input is taken: a host who
    // clicks at once clicks on the board as it looks.
    RedrawWindow(window.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    maint::finishStartupTrace(L"painted");
    rt::Form::runMessageLoop();
    mainWindow = nullptr;
    // 7.
    return 0;
}

} // namespace app
