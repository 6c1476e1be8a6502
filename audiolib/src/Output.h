// A running output: a render thread that pulls the mix from the mixer and
// hands it to a device (or, for the no-sound device, to nobody, at the pace
// of real time). Destroying it stops and joins the thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "audiolib/core/Mixer.h"
#include "audiolib/core/OutputEngine.h"

namespace audiolib {

class Output {
  public:
    virtual ~Output() = default;
    // Asks the render thread to mix now instead of at its next period.
    virtual void wake() noexcept = 0;
    // A stream was asked to play: the moment a device output that plays
    // elsewhere while its own device is gone may move back to it.
    virtual void playRequested() noexcept { wake(); }
    // Whether the device the output was opened on is gone (it plays on the
    // system's default meanwhile, or on nothing when none is left).
    virtual bool lost() const noexcept { return false; }
    virtual OutputStats stats() const noexcept = 0;
};

// Both return nullptr with *error set (a BASS_ERROR_* code) on failure.
std::unique_ptr<Output> startNullOutput(Mixer& mixer, int* error);
// followDefault: the output plays on whatever device is the system's default,
// endpointId being the one that is now.
std::unique_ptr<Output> startWasapiOutput(Mixer& mixer, const std::wstring& endpointId, bool followDefault,
                                          int* error);

} // namespace audiolib
