// The working of a device output, apart from the system: what it writes and
// when, when it rests, and where it plays. An output plays on the device it
// was opened on (its chosen endpoint), or follows the system's default when
// opened on the default. When that device is lost (a call fails, the system
// says it went, it cannot be opened again after a rest) the output moves at
// once to the system's default device, and with no device left it goes on
// against the clock, so that streams keep their positions. It moves back to
// the chosen device when that is seen again, at the next silence or the next
// play request, never in the middle of a sound.
//
// A device lost mid-sound takes with it what it held and had not played yet
// (up to the queue, kQueueMaxSeconds): the output keeps the last frames it
// wrote, and the next device, when it has the same rate and channel count,
// plays the ones the lost device is reckoned not to have played before any
// new mix, so the sound goes on where the listener last heard it. A device
// left for another while it still works (the move back) plays out what it
// holds before it is closed.
//
// Everything here runs on the output's render thread, except lost() and
// stats(). The thread waits as next() says and reports what woke it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audiolib/core/Mixer.h"
#include "audiolib/core/RenderDevice.h"

namespace audiolib {

struct OutputStats {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t periodFrames = 0;
    uint32_t bufferFrames = 0;
    uint64_t framesWritten = 0;
    uint32_t glitches = 0; // times the device ran dry before we refilled it
    uint32_t queueFrames = 0;  // frames the output keeps queued in the device now
    uint32_t queueGrowths = 0; // times it deepened that queue
    uint32_t worstLateUs = 0;  // the latest a period wake has come, past its period, in microseconds
    uint32_t replayedFrames = 0; // frames a lost device had not played, written again at the last move
    // At the last loss: the time from the device's last answer to the call
    // that found it gone, which the reckoning of what it had not played
    // counts as played (see keepUnplayed), in microseconds.
    uint32_t lossUnseenUs = 0;
};

class OutputEngine {
  public:
    // How long the mix stays silent before the output rests: its thread stops
    // waking every period and the device stream is stopped (or closed, on a
    // driver that keeps working for a stopped stream), so that a program at
    // rest costs nothing. Long enough that clips played in a quick run keep
    // the device going; a play request starts it again at once.
    static constexpr double kRestAfterSeconds = 10.0;
    // While silent, how often the output asks whether the device it should
    // play on (the chosen one, or the system's default) has changed.
    static constexpr double kLookEverySeconds = 0.5;
    // At rest, how often the output asks whether its device is still there:
    // no call fails to tell it, and some systems (Wine's PulseAudio driver)
    // send no word of a removal, so without a look the host would learn of a
    // pulled card only from the next clip. A chosen card whose stream was
    // closed at rest is opened and closed again to tell (see stillThere).
    static constexpr int kRestLookMs = 1000;
    // A device that stops signalling periods is asked again after this long,
    // so that a loss its driver only reports on the next call is seen soon.
    static constexpr int kPeriodTimeoutMs = 40;
    // The clock's step when no device is left.
    static constexpr int kClockStepMs = 10;
    // The deepest the device queue grows when the render thread keeps waking
    // late: what a user hears as a delay before a clip, traded for no gap.
    static constexpr double kQueueMaxSeconds = 0.1;
    // The buffer to ask a device for: room for the deepest queue, and for the
    // half period a play request may add on top of it.
    static constexpr double kBufferSeconds = 0.12;

    // What the thread waits for next: the device's period signal (the event
    // every stream of this output signals) and a timeout, -1 for none. A
    // stop request and a wake always end the wait. A polled stream's periods
    // are timeouts of half a period, which the thread reports as timeouts;
    // polled says so, for a thread that can then sleep without asking the
    // system for its events (see DeviceFormat::polled).
    struct Wait {
        bool period = false;
        int timeoutMs = -1;
        bool polled = false;
    };

    // chosenId empty: the output follows the system's default device.
    // Times are ticks of a monotonic clock with ticksPerSecond ticks a second.
    OutputEngine(Mixer& mixer, RenderEndpoints& endpoints, std::string chosenId, double ticksPerSecond);
    OutputEngine(const OutputEngine&) = delete;
    OutputEngine& operator=(const OutputEngine&) = delete;

    // Opens the chosen device and starts it, or plays elsewhere at once.
    void start(int64_t now);
    Wait next() const noexcept;
    void period(int64_t now);
    void timeout(int64_t now);
    // playRequest: a stream was asked to play (the moment the output may
    // move back); otherwise a wake for a fade or a change of state.
    void wake(int64_t now, bool playRequest);
    // The system says its devices changed (added, removed, state, default).
    void devicesChanged(int64_t now);
    // Stops the device stream: the output ends.
    void finish() noexcept;

    // Any thread. Whether the output is away from where it was opened: the
    // chosen device is gone (or, following the default, no device is left).
    bool lost() const noexcept { return lost_.load(); }
    OutputStats stats() const noexcept;

    // Render thread (and tests): the endpoint played on, empty for the clock.
    const std::string& playingOn() const noexcept { return on_; }
    bool resting() const noexcept { return mode_ == Mode::Resting; }

  private:
    enum class Mode { Running, Watching, Resting };

    // Frames kept queued in the device: each period tops the queue up to
    // queue_, which starts at two and a half periods (a wake-up up to 15 ms
    // late costs nothing) and deepens as late wake-ups show that this machine
    // needs more (see adapt()).
    uint32_t queueTarget() const noexcept;
    // A polled stream's step: half its period, in whole milliseconds.
    static int pollMs(const DeviceFormat& f) noexcept;
    // What a wake tops the queue up to: half a period above the target, so
    // that a play request, which wakes us at once, puts its first samples in
    // right away instead of at the next period.
    uint32_t wakeLimit() const noexcept;
    uint32_t queueCap() const noexcept;
    void initQueue();
    void adapt(int64_t now);
    void grow(uint32_t need);
    std::string ideal();
    bool lookDue(int64_t now) const noexcept;

    // The time of the step under way (start, period, timeout, wake, device change), for what a step
    // renders deep inside it, such as the first samples of a device it starts.
    int64_t stepNow_ = 0;
    bool adopt(std::unique_ptr<RenderStream> stream, const std::string& id);
    void periodStep(int64_t now);
    void wakeStep(int64_t now, bool playRequest);
    void changeStep(int64_t now);
    bool moveTo(const std::string& id);
    void fallBack(int64_t now, const std::string& lostId);
    void lose(int64_t now);
    void keepUnplayed(int64_t now);
    void dropCarry() noexcept;
    uint32_t takeCarry(float* out, uint32_t frames) noexcept;
    void remember(const float* mix, uint32_t frames) noexcept;
    void retire(std::unique_ptr<RenderStream> old, int64_t now);
    void releaseDrained(int64_t now) noexcept;
    void releaseDraining() noexcept;
    void toClock(int64_t now);
    bool tryReturn(int64_t now);
    void resume(int64_t now, bool playRequest);

    bool startDevice();
    // What a fill tops the queue up to: the target at a start or a period, the
    // wake limit at a wake.
    enum class Top { Start, Period, Wake };
    bool fill(Top top, int64_t now);
    std::optional<int64_t> checkClock();
    void noteAnswer(int64_t now, int64_t played) noexcept;
    void renderClock(int64_t now);
    void afterRender(int64_t now);
    void enterRest();
    void restLook(int64_t now);
    bool stillThere(const std::string& id);
    void updateLost();
    void publishFormat(uint32_t rate, uint32_t channels, uint32_t period, uint32_t buffer);

    Mixer& mixer_;
    RenderEndpoints& endpoints_;
    const std::string chosen_;
    const double tps_;

    std::unique_ptr<RenderStream> stream_;
    std::string on_;      // endpoint played on (kept while its stream is closed at rest); empty: the clock
    Mode mode_ = Mode::Running;
    // Whether the driver keeps working for a stopped stream, found at the
    // first rest: unknown until then.
    std::optional<bool> stoppedStreamCosts_;
    bool lookNow_ = false;
    int64_t nextLook_ = 0;
    uint64_t quiet_ = 0; // frames mixed since the mix last sounded
    std::vector<float> mix_;

    int64_t playedAtStart_ = 0;
    uint64_t writtenAtStart_ = 0;
    int64_t worstDeficit_ = 0;

    uint32_t queue_ = 0;         // frames kept queued; never less while the output plays on this device
    double wantedSeconds_ = 0.0; // the depth grown to, kept across moves to other devices
    int64_t lastFill_ = -1;  // when the queue was last topped up (-1: not since the device started)
    uint32_t filledTo_ = 0;  // frames queued right after that

    // For a loss: the frames handed to the device since it started (a write
    // that failed included: those frames were never played), and its last
    // answers on how many of them it had played (its count of its queue, or
    // its clock), with when, and how many it had been given by then.
    uint64_t handed_ = 0;
    struct Answer {
        int64_t at = 0;
        int64_t played = 0;
        int64_t given = 0;
    };
    static constexpr size_t kAnswersKept = 32; // over 300 ms of periods
    std::array<Answer, kAnswersKept> answers_{};
    size_t answersNext_ = 0;
    size_t answersHeld_ = 0;
    // The last frames written to the device, a ring of its buffer's length
    // (it never holds more), in its format. Allocated when a device is
    // adopted, so that the render path only copies.
    std::vector<float> history_;
    uint32_t historyCap_ = 0;  // frames
    uint32_t historyNext_ = 0; // where the next frame goes
    uint32_t historyHeld_ = 0; // frames in it since the device started
    // What a lost device had not played, waiting for the next device: frames
    // [carryBegin_, carryEnd_) of carry_, at carryRate_ with carryChannels_.
    std::vector<float> carry_;
    uint32_t carryBegin_ = 0, carryEnd_ = 0;
    uint32_t carryRate_ = 0, carryChannels_ = 0;
    // A device left for another while it still works: it plays out what it
    // holds, and is closed at drainUntil_.
    std::unique_ptr<RenderStream> draining_;
    int64_t drainUntil_ = 0;
    int64_t drainLatest_ = 0;
    // The time a device left takes to play `queued` frames, with two periods to spare.
    int64_t playOutTicks(const DeviceFormat& f, uint32_t queued) const noexcept;
    // How much longer than reckoned a device left may take to play out what it held.
    static constexpr double kDrainGraceSeconds = 0.5;

    int64_t clockStart_ = 0;
    uint64_t clockDone_ = 0;

    std::atomic<bool> lost_{false};
    std::atomic<uint32_t> rate_{0}, channels_{0}, period_{0}, buffer_{0};
    std::atomic<uint64_t> written_{0};
    std::atomic<uint32_t> glitches_{0};
    std::atomic<uint32_t> queuePublished_{0}, growths_{0}, worstLateUs_{0}, replayed_{0};
    std::atomic<uint32_t> lossUnseenUs_{0};
};

} // namespace audiolib
