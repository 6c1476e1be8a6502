// The library's device numbers over the system's render endpoints: device 1
// is the system's default, the others follow it sorted by name. A number
// means the endpoint at that place in the listing the caller last read (within
// kFresh), or in one read when it is asked: an endpoint removed since moves
// every device after it up one, as the system's own listing does, so a caller
// that keeps an endpoint across such a change keeps its identity (the id),
// never its number, and checks which endpoint it got.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace audiolib {

struct EndpointInfo {
    std::string id;   // the system's identity of the endpoint, UTF-8
    std::string name; // friendly name, UTF-8
};

// What the system lists: its active render endpoints in any order, and its default.
class EndpointDirectory {
  public:
    virtual ~EndpointDirectory() = default;
    virtual std::vector<EndpointInfo> activeEndpoints() = 0;
    // Empty when the system has no default render endpoint.
    virtual std::string defaultEndpoint() = 0;
};

// The listing in device order: the default first, the others by name, then
// by id, so that a number names the same endpoint from one run to the next
// while the devices stay as they are (the system enumerates in no fixed order).
std::vector<EndpointInfo> inDeviceOrder(std::vector<EndpointInfo> active, const std::string& defaultId);

class DeviceNumbers {
  public:
    using Clock = std::chrono::steady_clock;
    // How long a reading answers the info calls that follow the one for
    // device 1 (a program lists the devices one call at a time).
    static constexpr auto kFresh = std::chrono::milliseconds(500);

    explicit DeviceNumbers(EndpointDirectory& directory) : directory_(directory) {}

    // Device n (from 1) as BASS_GetDeviceInfo reports it: device 1 reads the
    // system afresh, the others take the reading made just before them.
    std::optional<EndpointInfo> info(uint32_t n, Clock::time_point now);

    // The endpoint BASS_Init(device) opens: device n of the listing the info
    // calls read just before (within kFresh), or of one read now; -1 is the
    // default (device 1). nullopt: no such device; number 0: the system lists
    // no device and the default was asked for (the no-sound device stands in).
    struct Choice {
        int number = 0;
        EndpointInfo endpoint;
    };
    std::optional<Choice> choose(int device, Clock::time_point now);

  private:
    const std::vector<EndpointInfo>& read(bool fresh, Clock::time_point now);

    EndpointDirectory& directory_;
    std::vector<EndpointInfo> listing_;
    std::optional<Clock::time_point> readAt_;
};

} // namespace audiolib
