// What an output needs of the system's render devices, without the system:
// the WASAPI side implements it over the endpoints, tests with fakes that
// fail on command.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace audiolib {

// What a device call answered. Lost: the device is gone (unplugged,
// disabled, its stream invalidated) or cannot be opened; the output moves
// elsewhere. Failed: the call failed in another way; the stream is given up
// all the same, since a render stream has no partial recovery.
enum class DeviceStatus { Ok, Lost, Failed };

struct DeviceFormat {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t periodFrames = 0; // the engine's period
    uint32_t bufferFrames = 0; // the most the device queues
    // The stream gives no period signal: the output wakes itself every half
    // period instead. Such a stream's driver keeps working while it is
    // stopped (the only system that gets one is Wine, see Devices.cpp).
    bool polled = false;
};

// One opening of one device: a shared stream the output writes its mix into.
// Used by the output's render thread alone.
class RenderStream {
  public:
    virtual ~RenderStream() = default;
    virtual const DeviceFormat& format() const noexcept = 0;
    // Frames written and not yet played.
    virtual DeviceStatus queued(uint32_t& frames) noexcept = 0;
    // Converts `frames` frames of the float mix to the device's format and queues them.
    virtual DeviceStatus write(const float* mix, uint32_t frames) noexcept = 0;
    virtual DeviceStatus start() noexcept = 0;
    // Stops and drops whatever is queued.
    virtual DeviceStatus stop() noexcept = 0;
    // Frames the device has played since it was opened, when it can tell.
    virtual bool played(int64_t& frames) noexcept = 0;
};

class RenderEndpoints {
  public:
    virtual ~RenderEndpoints() = default;
    // The system's default render endpoint; empty when the system has none.
    virtual std::string defaultId() = 0;
    // Whether the endpoint is listed and active now.
    virtual bool present(const std::string& id) = 0;
    // nullptr when the endpoint cannot be opened (gone, taken, in a format we
    // do not write).
    virtual std::unique_ptr<RenderStream> open(const std::string& id) = 0;
};

} // namespace audiolib
