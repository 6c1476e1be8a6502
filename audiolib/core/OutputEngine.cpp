#include "audiolib/core/OutputEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audiolib {

OutputEngine::OutputEngine(Mixer& mixer, RenderEndpoints& endpoints, std::string chosenId, double ticksPerSecond)
    : mixer_(mixer), endpoints_(endpoints), chosen_(std::move(chosenId)), tps_(ticksPerSecond) {}

namespace {

uint32_t startingQueue(const DeviceFormat& f) {
    return std::min(f.bufferFrames, f.periodFrames * 5 / 2);
}

} // namespace

uint32_t OutputEngine::queueTarget() const noexcept {
    return queue_;
}

uint32_t OutputEngine::wakeLimit() const noexcept {
    const DeviceFormat& f = stream_->format();
    return std::min(f.bufferFrames, queue_ + f.periodFrames / 2);
}

// The deepest queue: kQueueMaxSeconds, or less where the device's buffer
// leaves no room for it and a play request's half period above it (a device
// that gave a smaller buffer than we asked keeps today's depth).
uint32_t OutputEngine::queueCap() const noexcept {
    const DeviceFormat& f = stream_->format();
    const uint32_t room = f.bufferFrames > f.periodFrames / 2 ? f.bufferFrames - f.periodFrames / 2 : f.bufferFrames;
    return std::max(startingQueue(f), std::min(room, uint32_t(kQueueMaxSeconds * f.rate)));
}

// A new device starts at the low latency, or at the depth this output has
// already grown to (the machine is as busy as it was), within its own cap.
void OutputEngine::initQueue() {
    const DeviceFormat& f = stream_->format();
    queue_ = std::min(queueCap(), std::max(startingQueue(f), uint32_t(wantedSeconds_ * f.rate)));
    queuePublished_.store(queue_);
}

int OutputEngine::pollMs(const DeviceFormat& f) noexcept {
    return std::max(1, int(uint64_t(f.periodFrames) * 500 / std::max<uint32_t>(1, f.rate)));
}

// At a period: how late the render thread woke. A device plays in real time,
// so a wake L late finds the queue L lower than planned, whatever the device
// says it holds (a driver can count an empty queue while it plays without a
// gap: Wine's ALSA path over a sink that takes all it is given at once).
// When less than a period would be left, the queue deepens for
// the rest of the output's life, to twice the lateness seen plus a period on
// top of the period between wakes, so that a wake a little later still than
// this one costs nothing. It never shrinks: a machine that was busy once is
// likely to be busy again, and a queue that changes depth mid-sound is heard.
void OutputEngine::adapt(int64_t now) {
    if (lastFill_ < 0) return; // the first period since the device started
    const DeviceFormat& f = stream_->format();
    // A polled stream is filled every poll, half a period apart: a wake is late past that.
    const double due = f.polled ? pollMs(f) / 1000.0 : double(f.periodFrames) / f.rate;
    const double late = double(now - lastFill_) / tps_ - due;
    if (late <= 0) return;
    const uint32_t lateUs = uint32_t(std::llround(std::min(late * 1e6, 4e9)));
    if (lateUs > worstLateUs_.load()) worstLateUs_.store(lateUs);
    const int64_t lateFrames = std::llround(late * f.rate);
    const int64_t left = int64_t(filledTo_) - int64_t(f.periodFrames) - lateFrames;
    if (left >= int64_t(f.periodFrames)) return;
    grow(uint32_t(std::min<int64_t>(2 * f.periodFrames + 2 * lateFrames, UINT32_MAX)));
}

void OutputEngine::grow(uint32_t need) {
    const DeviceFormat& f = stream_->format();
    const uint32_t next = std::min(queueCap(), std::max(need, queue_ + f.periodFrames / 2));
    if (next <= queue_) return;
    queue_ = next;
    wantedSeconds_ = std::max(wantedSeconds_, double(next) / f.rate);
    queuePublished_.store(queue_);
    growths_.fetch_add(1);
}

std::string OutputEngine::ideal() {
    return chosen_.empty() ? endpoints_.defaultId() : chosen_;
}

bool OutputEngine::lookDue(int64_t now) const noexcept {
    return lookNow_ || now >= nextLook_;
}

void OutputEngine::publishFormat(uint32_t rate, uint32_t channels, uint32_t period, uint32_t buffer) {
    rate_.store(rate);
    channels_.store(channels);
    period_.store(period);
    buffer_.store(buffer);
}

void OutputEngine::updateLost() {
    lost_.store(chosen_.empty() ? on_.empty() : on_ != chosen_);
}

void OutputEngine::start(int64_t now) {
    stepNow_ = now;
    nextLook_ = now + int64_t(kLookEverySeconds * tps_);
    if (chosen_.empty()) {
        const std::string def = endpoints_.defaultId();
        if (def.empty() || !moveTo(def)) toClock(now);
    } else if (!moveTo(chosen_)) {
        // Gone between the listing and the opening: played elsewhere until it returns.
        fallBack(now, chosen_);
    }
    updateLost();
}

OutputEngine::Wait OutputEngine::next() const noexcept {
    switch (mode_) {
    case Mode::Resting:
        return {false, kRestLookMs};
    case Mode::Watching: {
        const DeviceFormat& f = stream_->format();
        return {true, std::max(1, int(uint64_t(f.periodFrames) * 3000 / std::max<uint32_t>(1, f.rate)))};
    }
    case Mode::Running:
        break;
    }
    if (!stream_) return {false, kClockStepMs};
    const DeviceFormat& f = stream_->format();
    if (f.polled) return {false, pollMs(f), true};
    return {true, kPeriodTimeoutMs};
}

bool OutputEngine::adopt(std::unique_ptr<RenderStream> stream, const std::string& id) {
    stream_ = std::move(stream);
    on_ = id;
    const DeviceFormat& f = stream_->format();
    // What a lost device had not played was mixed for that device, at its
    // rate and channel count: written to a device of another format it
    // would play at the wrong speed or on the wrong speakers. It is dropped
    // there; the streams go on from where the mix had reached, as they do
    // wherever the output moves.
    if (f.rate != carryRate_ || f.channels != carryChannels_) dropCarry();
    replayed_.store(0);
    // Streams keep their positions across a move; only their resampling
    // follows the new device's rate.
    if (f.rate != mixer_.rate() || int(f.channels) != mixer_.channels() || f.bufferFrames > mixer_.maxBlockFrames())
        mixer_.setFormat(f.rate, int(f.channels), f.bufferFrames);
    mix_.resize(std::max<size_t>(mix_.size(), size_t(f.bufferFrames) * f.channels));
    // The device never holds more than its buffer; the carry has room for a
    // whole buffer and what an earlier loss left for this device.
    history_.resize(std::max<size_t>(history_.size(), size_t(f.bufferFrames) * f.channels));
    historyCap_ = f.bufferFrames;
    carry_.resize(std::max<size_t>(carry_.size(), 2 * size_t(f.bufferFrames) * f.channels));
    publishFormat(f.rate, f.channels, f.periodFrames, f.bufferFrames);
    initQueue();
    mode_ = Mode::Running;
    if (!startDevice()) {
        // What it was given never played: the next device plays it.
        keepUnplayed(stepNow_);
        stream_.reset();
        return false;
    }
    return true;
}

bool OutputEngine::moveTo(const std::string& id) {
    auto stream = endpoints_.open(id);
    return stream && adopt(std::move(stream), id);
}

void OutputEngine::fallBack(int64_t now, const std::string& lostId) {
    // A driver may still name the lost device as the default for a moment.
    const std::string def = endpoints_.defaultId();
    if (!def.empty() && def != lostId && moveTo(def)) return;
    toClock(now);
}

void OutputEngine::lose(int64_t now) {
    if (stream_) {
        const int64_t lastAt = answersHeld_ > 0 ? answers_[(answersNext_ + kAnswersKept - 1) % kAnswersKept].at : now;
        lossUnseenUs_.store(uint32_t(std::llround(std::clamp(double(now - lastAt) / tps_ * 1e6, 0.0, 4e9))));
    }
    keepUnplayed(now);
    stream_.reset();
    const std::string lostId = on_;
    fallBack(now, lostId);
    updateLost();
}

// How many frames a lost device had not played, reckoned from what it last
// told: how many of the frames handed to it it had played by its count of
// its queue or by its clock (less the silence it played when it ran dry),
// whichever says more, at each of its last answers; and since each answer,
// as many more as the time since at its rate, within what it had been given
// (a device plays no faster, and nothing it was not given). The most played
// that any answer gives: a driver can count late (Wine's PulseAudio driver
// counts a period taken for each wake of its own timer, so that a timer
// woken late leaves its count behind by as much), and a later count is no
// better than real time since an earlier one. Rounded up: a few frames lost
// at the move are heard less than a stretch heard twice. The device played
// nothing from the moment it went to the call that told us, and one that
// stalled with frames to play played less than real time: the reckoning
// errs by those, towards frames lost. Those frames, the last of what was
// written to it, wait for the next device (see fill), before any left
// unwritten from an earlier loss.
void OutputEngine::keepUnplayed(int64_t now) {
    if (!stream_) return;
    const DeviceFormat& f = stream_->format();
    const auto framesIn = [&](int64_t ticks) { return double(std::max<int64_t>(0, ticks)) / tps_ * f.rate; };
    int64_t unplayed = 0;
    if (answersHeld_ > 0) {
        const size_t oldest = (answersNext_ + kAnswersKept - answersHeld_) % kAnswersKept;
        double played = double(answers_[oldest].played);
        int64_t at = answers_[oldest].at;
        for (size_t i = 1; i < answersHeld_; ++i) {
            const Answer& a = answers_[(oldest + i) % kAnswersKept];
            played = std::max(double(a.played), std::min(played + framesIn(a.at - at), double(a.given)));
            at = a.at;
        }
        const double given = double(written_.load() - writtenAtStart_);
        played = std::min(played + framesIn(now - at), given);
        unplayed = int64_t(handed_) - int64_t(std::ceil(played - 1e-6));
    }
    const uint32_t n = uint32_t(std::clamp<int64_t>(unplayed, 0, historyHeld_));
    const size_t ch = f.channels;
    const uint32_t room = uint32_t(carry_.size() / ch);
    const uint32_t pending = std::min(carryEnd_ - carryBegin_, room - n);
    std::memmove(carry_.data() + n * ch, carry_.data() + size_t(carryBegin_) * ch, pending * ch * sizeof(float));
    if (n > 0) {
        const uint32_t from = (historyNext_ + historyCap_ - n) % historyCap_;
        const uint32_t first = std::min(n, historyCap_ - from);
        std::copy_n(history_.data() + from * ch, first * ch, carry_.data());
        std::copy_n(history_.data(), (n - first) * ch, carry_.data() + first * ch);
    }
    carryBegin_ = 0;
    carryEnd_ = n + pending;
    carryRate_ = f.rate;
    carryChannels_ = f.channels;
}

void OutputEngine::dropCarry() noexcept {
    carryBegin_ = carryEnd_ = 0;
}

uint32_t OutputEngine::takeCarry(float* out, uint32_t frames) noexcept {
    const uint32_t n = std::min(frames, carryEnd_ - carryBegin_);
    const size_t ch = carryChannels_;
    std::copy_n(carry_.data() + carryBegin_ * ch, n * ch, out);
    carryBegin_ += n;
    if (carryBegin_ == carryEnd_) dropCarry();
    return n;
}

void OutputEngine::remember(const float* mix, uint32_t frames) noexcept {
    if (historyCap_ == 0) return;
    const size_t ch = stream_->format().channels;
    if (frames > historyCap_) {
        mix += (frames - historyCap_) * ch;
        frames = historyCap_;
    }
    const uint32_t first = std::min(frames, historyCap_ - historyNext_);
    std::copy_n(mix, first * ch, history_.data() + historyNext_ * ch);
    std::copy_n(mix + first * ch, (frames - first) * ch, history_.data());
    historyNext_ = (historyNext_ + frames) % historyCap_;
    historyHeld_ = std::min(historyCap_, historyHeld_ + frames);
}

// A device left for another while it still works plays out what it holds
// (the end of a sound, or a sound's next frames while the new device starts
// with the ones after them), so that a move cuts nothing; it is closed once
// that has played, with two periods to spare for a driver's own pipeline.
// Only the last one left is kept.
void OutputEngine::retire(std::unique_ptr<RenderStream> old, int64_t now) {
    releaseDraining();
    if (!old) return;
    uint32_t queued = 0;
    if (old->queued(queued) == DeviceStatus::Ok && queued > 0) {
        drainUntil_ = now + playOutTicks(old->format(), queued);
        drainLatest_ = drainUntil_ + int64_t(kDrainGraceSeconds * tps_);
        draining_ = std::move(old);
        return;
    }
    old->stop();
}

int64_t OutputEngine::playOutTicks(const DeviceFormat& f, uint32_t queued) const noexcept {
    return int64_t(std::ceil(double(queued + 2 * f.periodFrames) / f.rate * tps_));
}

void OutputEngine::releaseDrained(int64_t now) noexcept {
    if (!draining_ || now < drainUntil_) return;
    // A driver whose own timer runs late on a busy machine still holds frames at the time reckoned: they
    // play first, and it is closed two periods after it counts itself empty (or at the latest, for a
    // driver whose count never comes down).
    uint32_t queued = 0;
    if (now < drainLatest_ && draining_->queued(queued) == DeviceStatus::Ok && queued > 0) {
        drainUntil_ = std::min(drainLatest_, now + playOutTicks(draining_->format(), queued));
        return;
    }
    releaseDraining();
}

void OutputEngine::releaseDraining() noexcept {
    if (draining_) draining_->stop();
    draining_.reset();
}

void OutputEngine::toClock(int64_t now) {
    stream_.reset();
    on_.clear();
    // Nothing is heard on the clock: what a lost device had not played is
    // dropped, as a device of another format drops it (see adopt).
    dropCarry();
    replayed_.store(0);
    mode_ = Mode::Running;
    const uint32_t step = std::max<uint32_t>(1, mixer_.rate() * kClockStepMs / 1000);
    mix_.resize(std::max<size_t>(mix_.size(), size_t(step) * 10 * mixer_.channels()));
    publishFormat(mixer_.rate(), uint32_t(mixer_.channels()), step, step);
    clockStart_ = now;
    clockDone_ = 0;
    quiet_ = 0;
}

bool OutputEngine::tryReturn(int64_t now) {
    lookNow_ = false;
    nextLook_ = now + int64_t(kLookEverySeconds * tps_);
    const std::string target = ideal();
    if (!target.empty() && target != on_ && endpoints_.present(target)) {
        // Some drivers keep listing a device that is gone: only an opening tells.
        if (auto stream = endpoints_.open(target)) {
            std::unique_ptr<RenderStream> old = std::move(stream_);
            const bool moved = adopt(std::move(stream), target);
            if (moved) {
                retire(std::move(old), now);
            } else {
                if (old) old->stop();
                fallBack(now, target);
            }
            updateLost();
            return moved;
        }
    }
    // On the clock, any device beats none: the default may be back.
    if (on_.empty() && !chosen_.empty()) {
        const std::string def = endpoints_.defaultId();
        if (!def.empty() && moveTo(def)) {
            updateLost();
            return true;
        }
    }
    return false;
}

void OutputEngine::resume(int64_t now, bool playRequest) {
    mode_ = Mode::Running;
    quiet_ = 0;
    if ((lookNow_ || (playRequest && (lost_.load() || lookDue(now)))) && tryReturn(now)) return;
    if (stream_) {
        if (!startDevice()) lose(now);
        return;
    }
    if (on_.empty()) {
        // On the clock: a device may have come since.
        const std::string def = endpoints_.defaultId();
        if (!def.empty() && moveTo(def)) {
            updateLost();
            return;
        }
        toClock(now);
        return;
    }
    // The stream was closed at rest. A device that cannot be opened now
    // (unplugged, taken by another program, gone while we rested) is lost.
    const std::string id = on_;
    if (!moveTo(id)) lose(now);
}

bool OutputEngine::startDevice() {
    if (!stream_->played(playedAtStart_)) playedAtStart_ = 0;
    writtenAtStart_ = written_.load();
    worstDeficit_ = 0;
    quiet_ = 0;
    // A device (re)started holds nothing: nothing written before is its to lose.
    handed_ = 0;
    answersHeld_ = 0;
    historyNext_ = 0;
    historyHeld_ = 0;
    // From an empty queue: the first samples go in before the device runs (for a play request that
    // wakes a resting output, these are its first samples, stamped with the time of this step).
    const bool ok = fill(Top::Start, stepNow_) && stream_->start() == DeviceStatus::Ok;
    lastFill_ = -1;
    return ok;
}

// An underrun is the device playing frames we never gave it: its clock
// gets ahead of what we wrote since it last started. (The queue's fill level
// cannot tell: some engines move data on to the driver at once.) Returns
// how many of the frames it was given the clock says it played, the silence
// it played when it ran dry left out.
std::optional<int64_t> OutputEngine::checkClock() {
    int64_t played = 0;
    if (!stream_->played(played)) return std::nullopt;
    const int64_t deficit = (played - playedAtStart_) - int64_t(written_.load() - writtenAtStart_);
    if (deficit > worstDeficit_) {
        worstDeficit_ = deficit;
        glitches_.fetch_add(1);
        // A gap was heard: a period deeper at least, whatever the clock said.
        grow(queue_ + stream_->format().periodFrames);
    }
    return played - playedAtStart_ - worstDeficit_;
}

void OutputEngine::noteAnswer(int64_t now, int64_t played) noexcept {
    answers_[answersNext_] = Answer{now, played, int64_t(written_.load() - writtenAtStart_)};
    answersNext_ = (answersNext_ + 1) % kAnswersKept;
    answersHeld_ = std::min(answersHeld_ + 1, kAnswersKept);
}

bool OutputEngine::fill(Top top, int64_t now) {
    uint32_t queued = 0;
    if (stream_->queued(queued) != DeviceStatus::Ok) return false;
    int64_t played = int64_t(handed_) - int64_t(queued);
    if (top == Top::Period) {
        if (const auto byClock = checkClock()) played = std::max(played, *byClock);
        adapt(now);
    }
    noteAnswer(now, played);
    const uint32_t limit = top == Top::Wake ? wakeLimit() : queueTarget();
    const uint32_t frames = limit > queued ? limit - queued : 0;
    if (top != Top::Start) {
        lastFill_ = now;
        filledTo_ = std::max(queued, limit);
    }
    if (frames == 0) return true;
    // What a lost device had not played goes first (see keepUnplayed), then new mix.
    const uint32_t carried = takeCarry(mix_.data(), frames);
    const uint32_t mixed = frames - carried;
    if (mixed > 0) mixer_.render(mix_.data() + size_t(carried) * stream_->format().channels, mixed, now);
    remember(mix_.data(), frames);
    handed_ += frames;
    if (stream_->write(mix_.data(), frames) != DeviceStatus::Ok) return false;
    written_.fetch_add(frames);
    if (carried > 0) {
        replayed_.fetch_add(carried);
        quiet_ = 0;
    }
    if (mixed > 0) quiet_ = mixer_.soundedLastRender() ? 0 : quiet_ + mixed;
    return true;
}

void OutputEngine::renderClock(int64_t now) {
    const uint32_t rate = mixer_.rate();
    const uint64_t step = std::max<uint32_t>(1, rate * kClockStepMs / 1000);
    // One step ahead of the clock, like a device queue.
    const uint64_t due = uint64_t(double(now - clockStart_) / tps_ * rate) + step;
    while (clockDone_ < due) {
        const size_t n = size_t(std::min<uint64_t>(due - clockDone_, step * 10));
        mixer_.render(mix_.data(), n, now);
        clockDone_ += n;
        quiet_ = mixer_.soundedLastRender() ? 0 : quiet_ + n;
        written_.fetch_add(n);
    }
}

// After each mix: at a silence the output may move to where it should play,
// and a long silence lets it rest.
void OutputEngine::afterRender(int64_t now) {
    if (!mixer_.soundedLastRender() && lookDue(now)) tryReturn(now);
    if (quiet_ < uint64_t(kRestAfterSeconds * mixer_.rate())) return;
    if (!stream_) {
        mode_ = Mode::Resting;
        return;
    }
    // All that sounded has long been played; the silence queued behind it is
    // dropped, so the next start is not delayed by it. A device left a moment
    // ago has played out its silence too, and its signal must not count as
    // this stream's in the watch that follows.
    releaseDraining();
    noteAnswer(now, int64_t(handed_));
    if (stream_->stop() != DeviceStatus::Ok) {
        lose(now);
        return;
    }
    // A stream without a period signal cannot be watched for one; its driver keeps working when stopped.
    if (stream_->format().polled) stoppedStreamCosts_ = true;
    if (!stoppedStreamCosts_) {
        mode_ = Mode::Watching;
        return;
    }
    enterRest();
}

// A stopped stream costs nothing on a driver that stops with it, and starting
// it again is immediate. A driver that keeps a thread waking every period for
// it (Wine's ALSA driver) would make a program at rest pay for that: there the
// stream is closed and opened again at the next play request, which costs a
// few milliseconds.
void OutputEngine::enterRest() {
    releaseDraining();
    if (stoppedStreamCosts_.value_or(false)) stream_.reset();
    mode_ = Mode::Resting;
}

bool OutputEngine::stillThere(const std::string& id) {
    if (!endpoints_.present(id)) return false;
    // With its stream closed at rest, a chosen card is opened to be sure: some systems go on listing a card
    // that went (Wine's PulseAudio driver). The default is not: there is always one, and it follows itself.
    if (!stream_ && id == chosen_) return endpoints_.open(id) != nullptr;
    return true;
}

void OutputEngine::restLook(int64_t now) {
    if (!on_.empty() && !stillThere(on_)) {
        // Gone while we rested: its stream, if kept, has nothing to stop. The next clip plays elsewhere.
        stream_.reset();
        on_.clear();
    }
    // As at the system's word: the device to play on is taken now, and stays at rest.
    if (tryReturn(now) && stream_) {
        stream_->stop();
        enterRest();
    }
}

void OutputEngine::period(int64_t now) {
    stepNow_ = now;
    releaseDrained(now);
    periodStep(now);
    updateLost();
}

void OutputEngine::periodStep(int64_t now) {
    switch (mode_) {
    case Mode::Resting:
        return;
    case Mode::Watching:
        stoppedStreamCosts_ = true; // still signalled after the stop
        enterRest();
        return;
    case Mode::Running:
        break;
    }
    if (!stream_) {
        renderClock(now);
    } else if (!fill(Top::Period, now)) {
        lose(now);
        return;
    }
    afterRender(now);
}

void OutputEngine::timeout(int64_t now) {
    stepNow_ = now;
    releaseDrained(now);
    if (mode_ == Mode::Resting) {
        restLook(now);
        updateLost();
        return;
    }
    if (mode_ == Mode::Watching) {
        stoppedStreamCosts_ = false;
        enterRest();
        return;
    }
    period(now);
}

void OutputEngine::wake(int64_t now, bool playRequest) {
    stepNow_ = now;
    releaseDrained(now);
    wakeStep(now, playRequest);
    updateLost();
}

void OutputEngine::wakeStep(int64_t now, bool playRequest) {
    if (mode_ != Mode::Running) {
        // A wake during the watch leaves the question open for the next rest.
        resume(now, playRequest);
        if (!stream_) renderClock(now);
        return;
    }
    if (playRequest && (lost_.load() || lookDue(now))) tryReturn(now);
    if (!stream_) {
        renderClock(now);
        return;
    }
    // A play request's first samples go in at once (see wakeLimit).
    if (!fill(Top::Wake, now)) lose(now);
}

void OutputEngine::devicesChanged(int64_t now) {
    stepNow_ = now;
    releaseDrained(now);
    changeStep(now);
    updateLost();
}

void OutputEngine::changeStep(int64_t now) {
    lookNow_ = true;
    if (mode_ == Mode::Resting) {
        // Silent: a returning device is taken now, so that what the host
        // sees is right before the next clip; a rested stream stays at rest.
        if (tryReturn(now) && stream_) {
            stream_->stop();
            enterRest();
        }
        return;
    }
    if (mode_ == Mode::Running && !on_.empty() && !endpoints_.present(on_)) {
        lose(now);
        return;
    }
    if (mode_ == Mode::Running && !mixer_.soundedLastRender()) tryReturn(now);
}

void OutputEngine::finish() noexcept {
    releaseDraining();
    if (stream_) stream_->stop();
    stream_.reset();
}

OutputStats OutputEngine::stats() const noexcept {
    OutputStats s;
    s.rate = rate_.load();
    s.channels = channels_.load();
    s.periodFrames = period_.load();
    s.bufferFrames = buffer_.load();
    s.framesWritten = written_.load();
    s.glitches = glitches_.load();
    s.queueFrames = queuePublished_.load();
    s.queueGrowths = growths_.load();
    s.worstLateUs = worstLateUs_.load();
    s.replayedFrames = replayed_.load();
    s.lossUnseenUs = lossUnseenUs_.load();
    return s;
}

} // namespace audiolib
