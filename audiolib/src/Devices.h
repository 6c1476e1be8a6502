// The active render endpoints, the system default first; and the system's
// endpoints as an output uses them (streams, the default, change signals).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "audiolib/core/DeviceNumbers.h"
#include "audiolib/core/RenderDevice.h"
#include "WinUtil.h"

namespace audiolib {

// The system's active render endpoints as the library numbers them (see DeviceNumbers).
// Any thread; each call asks the system afresh.
class SystemDirectory final : public EndpointDirectory {
  public:
    std::vector<EndpointInfo> activeEndpoints() override;
    std::string defaultEndpoint() override;
};

// WASAPI shared-mode streams on the system's endpoints (ids in UTF-8), and
// the system's word when its render devices change. Used by one output's
// render thread, between attach() and detach(), inside its COM apartment.
class SystemEndpoints final : public RenderEndpoints {
  public:
    // period: the event every stream opened here signals each period.
    // changed: raised when the system reports a render device added,
    // removed, enabled or disabled, or a new default.
    SystemEndpoints(void* period, win::Signal& changed);
    ~SystemEndpoints() override;
    SystemEndpoints(const SystemEndpoints&) = delete;
    SystemEndpoints& operator=(const SystemEndpoints&) = delete;

    void attach() noexcept;
    void detach() noexcept;

    std::string defaultId() override;
    bool present(const std::string& id) override;
    std::unique_ptr<RenderStream> open(const std::string& id) override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace audiolib
