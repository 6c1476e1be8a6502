#include "audiolib/core/DeviceNumbers.h"

#include <algorithm>

namespace audiolib {

std::vector<EndpointInfo> inDeviceOrder(std::vector<EndpointInfo> active, const std::string& defaultId) {
    const auto byName = [](const EndpointInfo& a, const EndpointInfo& b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    };
    auto def = std::find_if(active.begin(), active.end(), [&](const EndpointInfo& e) { return e.id == defaultId; });
    if (!defaultId.empty() && def != active.end()) {
        std::rotate(active.begin(), def, def + 1);
        std::sort(active.begin() + 1, active.end(), byName);
    } else {
        std::sort(active.begin(), active.end(), byName);
    }
    return active;
}

const std::vector<EndpointInfo>& DeviceNumbers::read(bool fresh, Clock::time_point now) {
    if (fresh || !readAt_ || now - *readAt_ > kFresh) {
        listing_ = inDeviceOrder(directory_.activeEndpoints(), directory_.defaultEndpoint());
        readAt_ = now;
    }
    return listing_;
}

std::optional<EndpointInfo> DeviceNumbers::info(uint32_t n, Clock::time_point now) {
    if (n == 0) return std::nullopt;
    const auto& listing = read(n == 1, now);
    if (n > listing.size()) return std::nullopt;
    return listing[n - 1];
}

std::optional<DeviceNumbers::Choice> DeviceNumbers::choose(int device, Clock::time_point now) {
    if (device < -1 || device == 0) return std::nullopt;
    // The listing the caller's info calls just read, whose numbers it chose from; otherwise one read now.
    // (Reading again at once would cost a program its start-up a second listing of the system's devices.)
    const auto& listing = read(false, now);
    if (device == -1) {
        if (listing.empty()) return Choice{};
        return Choice{1, listing.front()};
    }
    if (size_t(device) > listing.size()) return std::nullopt;
    return Choice{device, listing[size_t(device) - 1]};
}

} // namespace audiolib
