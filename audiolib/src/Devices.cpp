// The one file that defines the property keys (initguid.h).
#include <windows.h>
#include <initguid.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <functiondiscoverykeys_devpkey.h>

#include "Devices.h"
#include "WinUtil.h"
#include "audiolib/core/OutputEngine.h"
#include "audiolib/core/PcmConvert.h"

#include <algorithm>
#include <atomic>

namespace audiolib {

namespace {

win::ComPtr<IMMDeviceEnumerator> deviceEnumerator() {
    win::ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                enumerator.putVoid())))
        enumerator.reset();
    return enumerator;
}

} // namespace

std::vector<EndpointInfo> SystemDirectory::activeEndpoints() {
    win::ComScope com;
    std::vector<EndpointInfo> out;
    win::ComPtr<IMMDeviceEnumerator> enumerator = deviceEnumerator();
    win::ComPtr<IMMDeviceCollection> all;
    if (!enumerator || FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, all.put()))) return out;
    UINT count = 0;
    all->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        win::ComPtr<IMMDevice> dev;
        win::CoTaskPtr<WCHAR> id;
        if (FAILED(all->Item(i, dev.put())) || FAILED(dev->GetId(id.put()))) continue;
        EndpointInfo e;
        e.id = win::narrow(id.get());
        win::ComPtr<IPropertyStore> props;
        if (SUCCEEDED(dev->OpenPropertyStore(STGM_READ, props.put()))) {
            PROPVARIANT v;
            PropVariantInit(&v);
            if (SUCCEEDED(props->GetValue(PKEY_Device_FriendlyName, &v)) && v.vt == VT_LPWSTR)
                e.name = win::narrow(v.pwszVal);
            PropVariantClear(&v);
        }
        if (e.name.empty()) e.name = e.id;
        out.push_back(std::move(e));
    }
    return out;
}

std::string SystemDirectory::defaultEndpoint() {
    win::ComScope com;
    win::ComPtr<IMMDeviceEnumerator> enumerator = deviceEnumerator();
    win::ComPtr<IMMDevice> def;
    win::CoTaskPtr<WCHAR> id;
    if (!enumerator || FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, def.put())) ||
        FAILED(def->GetId(id.put())))
        return {};
    return win::narrow(id.get());
}

namespace {

DeviceStatus statusOf(HRESULT hr) {
    if (SUCCEEDED(hr)) return DeviceStatus::Ok;
    switch (hr) {
    case AUDCLNT_E_DEVICE_INVALIDATED:
    case AUDCLNT_E_ENDPOINT_CREATE_FAILED: // Wine's PulseAudio driver, for a sink that went
    case AUDCLNT_E_SERVICE_NOT_RUNNING:
    case static_cast<HRESULT>(0x80070490): // E_NOTFOUND: the endpoint is no longer listed
        return DeviceStatus::Lost;
    default:
        return DeviceStatus::Failed;
    }
}

bool deviceFormat(const WAVEFORMATEX* wf, DeviceSampleFormat& out) {
    WORD tag = wf->wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && wf->cbSize >= 22) {
        const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wf);
        // The KSDATAFORMAT sub-format GUIDs carry the classic tag in Data1.
        tag = WORD(ext->SubFormat.Data1);
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && wf->wBitsPerSample == 32) {
        out = DeviceSampleFormat::Float32;
        return true;
    }
    if (tag != WAVE_FORMAT_PCM) return false;
    switch (wf->wBitsPerSample) {
    case 16:
        out = DeviceSampleFormat::Int16;
        return true;
    case 24:
        out = DeviceSampleFormat::Int24;
        return true;
    case 32:
        out = DeviceSampleFormat::Int32;
        return true;
    default:
        return false;
    }
}

// Under Wine, a stream's period signal costs its ALSA driver a round trip to
// the Wine server every period, made by the driver's own thread while it holds
// the stream: with the machine busy that round trip takes up to 25 ms, and the
// driver keeps only 40 ms in the device (four of its fixed 10 ms periods), so a
// late server let the device run dry with our queue full. Without the signal
// the driver's thread only sleeps and writes; the output wakes itself instead
// (DeviceFormat::polled), and its own late wakes are what its queue is for.
bool periodSignalCostsServerTrips() {
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

// One opening of an endpoint in shared mode, event driven (polled under Wine).
class WasapiStream final : public RenderStream {
  public:
    explicit WasapiStream(HANDLE period) : period_(period) {}

    bool open(IMMDeviceEnumerator& enumerator, const std::wstring& id) {
        win::ComPtr<IMMDevice> device;
        if (FAILED(enumerator.GetDevice(id.c_str(), device.put())) ||
            FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.putVoid())))
            return false;
        win::CoTaskPtr<WAVEFORMATEX> mix;
        if (FAILED(client_->GetMixFormat(mix.put())) || !deviceFormat(mix.get(), sampleFormat_)) return false;
        REFERENCE_TIME defaultPeriod = 0, minPeriod = 0;
        client_->GetDevicePeriod(&defaultPeriod, &minPeriod);
        // Shared mode runs at the engine's period. The buffer is only the room
        // the output may fill: it keeps a few periods queued and deepens that
        // only on a machine that wakes it late (OutputEngine), so a buffer
        // with room for that costs no latency.
        const auto buffer = REFERENCE_TIME(OutputEngine::kBufferSeconds * 1e7);
        format_.polled = periodSignalCostsServerTrips();
        const DWORD flags = AUDCLNT_STREAMFLAGS_NOPERSIST | (format_.polled ? 0 : AUDCLNT_STREAMFLAGS_EVENTCALLBACK);
        if (FAILED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, buffer, 0, mix.get(), nullptr)) ||
            (!format_.polled && FAILED(client_->SetEventHandle(period_))) ||
            FAILED(client_->GetBufferSize(&format_.bufferFrames)) ||
            FAILED(client_->GetService(__uuidof(IAudioRenderClient), render_.putVoid())))
            return false;
        format_.rate = mix.get()->nSamplesPerSec;
        format_.channels = mix.get()->nChannels;
        format_.periodFrames = uint32_t(double(defaultPeriod) * format_.rate / 1e7 + 0.5);
        if (format_.periodFrames == 0 || format_.periodFrames > format_.bufferFrames)
            format_.periodFrames = format_.bufferFrames;
        // Without a clock the output still plays; only underruns go uncounted.
        if (FAILED(client_->GetService(__uuidof(IAudioClock), clock_.putVoid())) ||
            FAILED(clock_->GetFrequency(&clockFrequency_)))
            clockFrequency_ = 0;
        return true;
    }

    const DeviceFormat& format() const noexcept override { return format_; }
    DeviceStatus queued(uint32_t& frames) noexcept override {
        UINT32 padding = 0;
        const HRESULT hr = client_->GetCurrentPadding(&padding);
        frames = padding;
        return statusOf(hr);
    }
    DeviceStatus write(const float* mix, uint32_t frames) noexcept override {
        BYTE* data = nullptr;
        const HRESULT hr = render_->GetBuffer(frames, &data);
        if (FAILED(hr)) return statusOf(hr);
        fromFloat(mix, size_t(frames) * format_.channels, sampleFormat_, data);
        return statusOf(render_->ReleaseBuffer(frames, 0));
    }
    DeviceStatus start() noexcept override { return statusOf(client_->Start()); }
    DeviceStatus stop() noexcept override {
        const HRESULT stopped = client_->Stop();
        const HRESULT reset = client_->Reset();
        // A period signalled before the stop is not one of the stopped stream's.
        WaitForSingleObject(period_, 0);
        return statusOf(FAILED(stopped) ? stopped : reset);
    }
    bool played(int64_t& frames) noexcept override {
        UINT64 position = 0;
        if (!clockFrequency_ || FAILED(clock_->GetPosition(&position, nullptr))) return false;
        frames = int64_t(double(position) * format_.rate / double(clockFrequency_));
        return true;
    }

  private:
    HANDLE period_;
    win::ComPtr<IAudioClient> client_;
    win::ComPtr<IAudioRenderClient> render_;
    win::ComPtr<IAudioClock> clock_;
    UINT64 clockFrequency_ = 0;
    DeviceFormat format_;
    DeviceSampleFormat sampleFormat_ = DeviceSampleFormat::Float32;
};

} // namespace

// The system's word on its render devices, passed on as one signal. Called
// on the system's threads; holds nothing but the signal. (Not in the unnamed
// namespace: SystemEndpoints::State, which the header declares, holds one.)
class ChangeListener final : public IMMNotificationClient {
  public:
    explicit ChangeListener(win::Signal& changed) : changed_(changed) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IMMNotificationClient)) {
            *out = static_cast<IMMNotificationClient*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return signal(); }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return signal(); }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return signal(); }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
        return flow == eRender && role == eConsole ? signal() : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

  private:
    HRESULT signal() {
        changed_.raise();
        return S_OK;
    }
    std::atomic<ULONG> refs_{1};
    win::Signal& changed_;
};

struct SystemEndpoints::State {
    explicit State(win::Signal& c) : changed(c) {}
    HANDLE period = nullptr;
    win::Signal& changed;
    win::ComPtr<IMMDeviceEnumerator> enumerator;
    win::ComPtr<ChangeListener> listener;
    bool listening = false;
};

SystemEndpoints::SystemEndpoints(void* period, win::Signal& changed) : state_(std::make_unique<State>(changed)) {
    state_->period = period;
}

SystemEndpoints::~SystemEndpoints() {
    detach();
}

void SystemEndpoints::attach() noexcept {
    State& s = *state_;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                s.enumerator.putVoid())))
        return;
    s.listener = win::ComPtr<ChangeListener>(new (std::nothrow) ChangeListener(s.changed));
    s.listening = s.listener && SUCCEEDED(s.enumerator->RegisterEndpointNotificationCallback(s.listener.get()));
}

void SystemEndpoints::detach() noexcept {
    State& s = *state_;
    if (s.listening) s.enumerator->UnregisterEndpointNotificationCallback(s.listener.get());
    s.listening = false;
    s.listener.reset();
    s.enumerator.reset();
}

std::string SystemEndpoints::defaultId() {
    win::ComPtr<IMMDevice> device;
    win::CoTaskPtr<WCHAR> id;
    if (!state_->enumerator ||
        FAILED(state_->enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put())) ||
        FAILED(device->GetId(id.put())))
        return {};
    return win::narrow(id.get());
}

bool SystemEndpoints::present(const std::string& id) {
    win::ComPtr<IMMDevice> device;
    DWORD state = 0;
    return state_->enumerator && SUCCEEDED(state_->enumerator->GetDevice(win::widen(id).c_str(), device.put())) &&
           SUCCEEDED(device->GetState(&state)) && state == DEVICE_STATE_ACTIVE;
}

std::unique_ptr<RenderStream> SystemEndpoints::open(const std::string& id) {
    if (!state_->enumerator) return nullptr;
    auto stream = std::make_unique<WasapiStream>(state_->period);
    if (!stream->open(*state_->enumerator.get(), win::widen(id))) return nullptr;
    return stream;
}

} // namespace audiolib
