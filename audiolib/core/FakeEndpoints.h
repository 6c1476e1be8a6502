// The library's fake render endpoints, for tests: devices that record what
// they were given and played, are pulled out and fail on command, and a system
// that lists them as the real one does. Header only, for the tests that link
// the plain core.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audiolib/core/DeviceNumbers.h"
#include "audiolib/core/RenderDevice.h"

namespace audiolib {

inline constexpr uint32_t kFakeDeviceRate = 48000;
inline constexpr uint32_t kFakePeriod = 480;

// A device of the fake system: what it was given, and faults on command.
struct FakeDevice {
    std::string name;
    DeviceFormat format{kFakeDeviceRate, 2, kFakePeriod, kFakePeriod * 4};
    bool present = true;
    bool opens = true;
    bool failNextCall = false;  // the next stream call answers Lost
    bool failNextWrite = false; // the next write answers Lost
    bool clock = true;          // whether it tells how much it has played
    uint32_t countsLate = 0;    // frames it has played and still counts as queued (a driver's timer)
    bool countsPerWake = false; // it counts a period played per wake of its own, however late the wake
    uint64_t counted = 0;       // what it then counts as queued
    bool running = false;
    int opened = 0;
    uint64_t consumed = 0;     // frames the device has played
    uint64_t queuedFrames = 0; // frames written and not yet played
    std::vector<float> heard;  // left channel of every frame written
    std::deque<float> pending; // left channel of the frames written and not yet played
    std::vector<float> played; // left channel of every frame played: what a listener heard

    // The device plays what it holds (each period takes one period's worth).
    void play(uint64_t frames) {
        const uint64_t n = std::min(frames, queuedFrames);
        played.insert(played.end(), pending.begin(), pending.begin() + long(n));
        pending.erase(pending.begin(), pending.begin() + long(n));
        queuedFrames -= n;
        consumed += n;
        counted -= std::min<uint64_t>(counted, format.periodFrames);
    }
    void drop() {
        pending.clear();
        queuedFrames = 0;
        counted = 0;
    }
    // Pulled out: it plays no more, and every call fails.
    void pull() {
        present = false;
        running = false;
    }
};

class FakeStream final : public RenderStream {
  public:
    explicit FakeStream(FakeDevice& d) : d_(d) {}
    ~FakeStream() override { d_.running = false; }
    const DeviceFormat& format() const noexcept override { return d_.format; }
    DeviceStatus queued(uint32_t& frames) noexcept override {
        if (fault()) return DeviceStatus::Lost;
        frames = d_.countsPerWake ? uint32_t(d_.counted)
                                  : uint32_t(d_.queuedFrames + std::min<uint64_t>(d_.countsLate, d_.consumed));
        return DeviceStatus::Ok;
    }
    DeviceStatus write(const float* mix, uint32_t frames) noexcept override {
        if (fault()) return DeviceStatus::Lost;
        if (d_.failNextWrite) {
            d_.failNextWrite = false;
            return DeviceStatus::Lost;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            d_.heard.push_back(mix[i * d_.format.channels]);
            d_.pending.push_back(mix[i * d_.format.channels]);
        }
        d_.queuedFrames += frames;
        d_.counted += frames;
        return DeviceStatus::Ok;
    }
    DeviceStatus start() noexcept override {
        if (fault()) return DeviceStatus::Lost;
        d_.running = true;
        return DeviceStatus::Ok;
    }
    DeviceStatus stop() noexcept override {
        d_.running = false;
        d_.drop();
        return fault() ? DeviceStatus::Lost : DeviceStatus::Ok;
    }
    bool played(int64_t& frames) noexcept override {
        frames = int64_t(d_.consumed);
        return d_.clock;
    }

  private:
    bool fault() {
        if (!d_.present || d_.failNextCall) {
            d_.failNextCall = false;
            return true;
        }
        return false;
    }
    FakeDevice& d_;
};

// The system: its devices by id, each listed while present under its name (its id when it has none).
class FakeSystem final : public RenderEndpoints, public EndpointDirectory {
  public:
    std::map<std::string, FakeDevice> devices;
    std::string defaultDevice;
    int opens = 0;

    std::vector<EndpointInfo> activeEndpoints() override {
        std::vector<EndpointInfo> out;
        for (const auto& [id, d] : devices)
            if (d.present) out.push_back({id, d.name.empty() ? id : d.name});
        return out;
    }
    std::string defaultEndpoint() override { return defaultId(); }

    std::string defaultId() override {
        auto it = devices.find(defaultDevice);
        return it != devices.end() && it->second.present ? defaultDevice : std::string();
    }
    bool present(const std::string& id) override {
        auto it = devices.find(id);
        return it != devices.end() && it->second.present;
    }
    std::unique_ptr<RenderStream> open(const std::string& id) override {
        ++opens;
        auto it = devices.find(id);
        if (it == devices.end() || !it->second.present || !it->second.opens) return nullptr;
        ++it->second.opened;
        it->second.drop(); // a new opening starts empty
        return std::make_unique<FakeStream>(it->second);
    }
};

} // namespace audiolib
