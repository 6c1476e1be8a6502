// State shared by the parts of the program for its whole run. Only app/ sees it: the features are
// handed what they act on when App.cpp sets them up.
#pragma once

#include "bass.h"
#include "ui/ControlWrapper.h"

#include <windows.h>

#include <memory>
#include <string>

namespace audio {
class AudioPlayer;
class CurrentStream;
} // namespace audio
namespace skin {
class SkinEngine;
class PageStrip;
} // namespace skin
namespace rt {
class Form;
}

namespace app {

using ui::HotkeyValue;

// The executable's folder with one trailing backslash; empty until the main
// window's created handler computes it.
extern std::wstring programDir;
// The stream created by the last play request (get() is 0 when none); made with the audio player.
extern audio::CurrentStream* currentStream;
extern HMODULE mainModule;
extern int childIdCounter;

// The global objects, created in this order before any window exists and
// destroyed in the same order after the message loop.
extern audio::AudioPlayer* audioPlayer;
extern skin::SkinEngine* skinEngine;
extern skin::PageStrip* pageStrip;
extern HotkeyValue* hotkeyValue;
extern ui::ControlWrapper* controlWrapper;

extern rt::Form* mainWindow;

} // namespace app
