#include "audiolib/core/OutputEngine.h"
#include "audiolib/core/FakeEndpoints.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

using namespace audiolib;

namespace {

constexpr double kTps = 1000.0; // ticks are milliseconds
constexpr uint32_t kDeviceRate = kFakeDeviceRate;
constexpr uint32_t kPeriod = kFakePeriod;

// A mono voice at the mix rate whose samples count up from 1, so that what a
// device heard tells which stream frames it got.
std::shared_ptr<Voice> countingVoice(Mixer& mixer, size_t frames) {
    auto v = std::make_shared<Voice>(1, kDeviceRate, frames + 16);
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = int16_t(1 + i % 30000);
    v->ring.write(samples.data(), samples.size());
    v->sourceEnded.store(true);
    mixer.add(v);
    return v;
}

int16_t frameValue(float sample) {
    return int16_t(std::lround(sample * 32768.0f));
}

// A parameterised case's name for the test list: its words joined by underscores.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    std::string n = param.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

// The "USB-Card" chosen, "Main" the system's default: the stage set-up.
struct Stage : ::testing::Test {
    Mixer mixer;
    FakeSystem system;
    int64_t now = 1000;

    Stage() {
        mixer.setFormat(kDeviceRate, 2, kPeriod * 4);
        system.devices["main"];
        system.devices["usb"];
        system.defaultDevice = "main";
    }
    FakeDevice& main() { return system.devices["main"]; }
    FakeDevice& usb() { return system.devices["usb"]; }

    // One period of real time: every running device plays a period, then the engine is signalled.
    void tick(OutputEngine& e, int periods = 1) {
        for (int i = 0; i < periods; ++i) {
            now += 10;
            for (auto& [id, d] : system.devices)
                if (d.running) d.play(kPeriod);
            if (e.next().period) e.period(now);
            else e.timeout(now);
        }
    }
    void unplug(FakeDevice& d) { d.present = false; }
    // Ten seconds of silence: the output rests; a period seen after the stop
    // tells that this driver keeps working for a stopped stream, so it is closed.
    void restAfterSilence(OutputEngine& e) {
        for (int i = 0; i < 1001 && !e.resting(); ++i) {
            now += 10;
            if (e.next().period && !e.resting() && e.next().timeoutMs < OutputEngine::kPeriodTimeoutMs) e.period(now);
            else tick(e);
        }
    }
};

// What a listener heard of a counting voice across every device: how many of
// its frames up to the last one heard were never heard, and how many were
// heard twice. The first frames of `fadesIn`, a device that took over in
// another format (where the mixer brings the voices in with a short ramp),
// are not the clip's own values and are left out.
struct Heard {
    int missing = 0;
    int twice = 0;
    int last = 0;
};

constexpr size_t kFadeFrames = size_t(kDeviceRate * Mixer::kFadeSeconds);

Heard heardAcross(std::initializer_list<const FakeDevice*> devices, const FakeDevice* fadesIn = nullptr) {
    std::map<int, int> times;
    for (const FakeDevice* d : devices)
        for (size_t i = d == fadesIn ? kFadeFrames : 0; i < d->played.size(); ++i)
            if (const int v = frameValue(d->played[i]); v > 0) ++times[v];
    Heard h;
    h.last = times.empty() ? 0 : times.rbegin()->first;
    for (int v = 1; v <= h.last; ++v) {
        const auto it = times.find(v);
        if (it == times.end()) ++h.missing;
        else h.twice += it->second - 1;
    }
    return h;
}

// How the card goes, relative to the period wake that finds it gone.
enum class Pull {
    AtAPeriod,     // it plays up to the wake, then every call fails
    MidPeriod,     // it stops half a period before the wake
    SignalStops,   // it stops right after a top-up and signals no more: the period timeout finds it
    SystemNotice,  // it stops half a period after a top-up and the system says so at once
    WriteFails,    // it plays on, but the next write fails
};

// The time from the card's last answer to the call that finds it gone.
int unseenMs(Pull pull) {
    switch (pull) {
    case Pull::AtAPeriod:
    case Pull::MidPeriod:
        return 10;
    case Pull::SignalStops:
        return OutputEngine::kPeriodTimeoutMs;
    case Pull::SystemNotice:
        return 5;
    case Pull::WriteFails:
        break;
    }
    return 0;
}

// Where the output goes next.
enum class Next {
    SameFormat,     // the default: same rate and channels, a buffer as large
    SmallerBuffer,  // the default: same format, a buffer of three periods
    DefaultGoesToo, // the small default is pulled a period later, and a third device takes over
    Mono,           // the default has one channel (it fades in: the mixer's voices start again)
};

// What the card's driver gets wrong.
enum class Quirk {
    None,
    NoClock,    // it does not tell how much it has played, only what it holds
    CountsLate, // it counts the last half period it played as still queued; its clock is right
    RanDry,     // it ran dry once: its clock counts 1000 frames of silence
    StaleCount, // no clock, and it counts a period per wake of its own: a late wake leaves the count behind
};

struct ReplayCase {
    const char* name;
    int lateMs;        // one wake this late before the pull deepens the queue (0: it stays at 1200 frames)
    Pull pull;
    Next next;
    uint32_t replayed; // frames written again at the last move
    int missing;       // frames of the clip never heard (or, on a device that fades in, heard faded)
    Quirk quirk = Quirk::None;
};

struct Replays : Stage, ::testing::WithParamInterface<ReplayCase> {
    Replays() {
        usb().format = DeviceFormat{kDeviceRate, 2, kPeriod, kDeviceRate * 120 / 1000};
        system.devices["other"].format = usb().format;
    }
};

// The card pulled mid-clip with a known queue: the next device of the same
// format first plays what the card had not played, so that the listener
// hears the clip go on, with nothing heard twice and nothing missed beyond
// what the reckoning cannot know (the time from the pull to the call that
// finds it). A device of another format starts after the last frame written,
// as the output always did.
TEST_P(Replays, TheNextDeviceGoesOnWhereTheCardStopped) {
    const ReplayCase& c = GetParam();
    switch (c.next) {
    case Next::SameFormat:
        main().format = usb().format;
        break;
    case Next::SmallerBuffer:
    case Next::DefaultGoesToo:
        main().format = DeviceFormat{kDeviceRate, 2, kPeriod, kPeriod * 3};
        break;
    case Next::Mono:
        main().format = DeviceFormat{kDeviceRate, 1, kPeriod, kDeviceRate * 120 / 1000};
        break;
    }
    usb().clock = c.quirk != Quirk::NoClock && c.quirk != Quirk::StaleCount;
    usb().countsPerWake = c.quirk == Quirk::StaleCount;
    if (c.quirk == Quirk::CountsLate) usb().countsLate = kPeriod / 2;
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, 24000);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 5);
    // Long enough that the output no longer keeps the card's first answer (exact, with nothing played yet).
    if (c.quirk == Quirk::CountsLate) tick(e, 40);
    if (c.quirk == Quirk::RanDry) {
        usb().play(usb().queuedFrames);
        usb().consumed += 1000;
        tick(e, 2);
        ASSERT_EQ(e.stats().glitches, 1u);
    }
    if (c.lateMs > 0) {
        now += 10 + c.lateMs;
        usb().play(uint64_t(10 + c.lateMs) * kDeviceRate / 1000);
        e.period(now);
        tick(e, 2);
    }
    ASSERT_EQ(e.playingOn(), "usb");
    switch (c.pull) {
    case Pull::AtAPeriod:
        usb().present = false;
        tick(e);
        break;
    case Pull::MidPeriod:
        usb().play(kPeriod / 2);
        usb().pull();
        tick(e);
        break;
    case Pull::SignalStops:
        usb().pull();
        now += OutputEngine::kPeriodTimeoutMs;
        e.timeout(now);
        break;
    case Pull::SystemNotice:
        now += 5;
        usb().play(kPeriod / 2);
        usb().pull();
        e.devicesChanged(now);
        break;
    case Pull::WriteFails:
        usb().failNextWrite = true;
        tick(e);
        break;
    }
    ASSERT_EQ(e.playingOn(), "main");
    EXPECT_TRUE(e.lost());
    const int cardReached = heardAcross({&usb()}).last;
    if (c.next == Next::DefaultGoesToo) {
        tick(e);
        main().present = false;
        system.defaultDevice = "other";
        tick(e);
        ASSERT_EQ(e.playingOn(), "other");
    }
    tick(e, 10);
    EXPECT_EQ(e.stats().replayedFrames, c.replayed);
    const Heard h = heardAcross({&usb(), &main(), &system.devices["other"]}, c.next == Next::Mono ? &main() : nullptr);
    EXPECT_EQ(h.twice, 0);
    EXPECT_EQ(h.missing, c.missing);
    EXPECT_GT(h.last, cardReached + 2000); // and the clip went on
    // What was missed lies in the time the output could not see, and it says how long that was.
    const int unseen = c.next == Next::DefaultGoesToo ? 10 : unseenMs(c.pull);
    EXPECT_EQ(e.stats().lossUnseenUs, uint32_t(unseen * 1000));
    if (c.next != Next::Mono) {
        EXPECT_LE(h.missing, unseen * int(kDeviceRate) / 1000);
    }
}

// The card holds 1200 frames after each top-up, 2880 once a wake 20 ms late
// has deepened the queue.
INSTANTIATE_TEST_SUITE_P(
    Stage, Replays,
    ::testing::Values(
        ReplayCase{"pulled at a period", 0, Pull::AtAPeriod, Next::SameFormat, 720, 0},
        ReplayCase{"pulled mid period, the half period after the pull is not known", 0, Pull::MidPeriod,
                   Next::SameFormat, 720, 240},
        ReplayCase{"deep queue, found by the period timeout, the timeout is not known", 20, Pull::SignalStops,
                   Next::SameFormat, 2880 - 1920, 1920},
        ReplayCase{"the system says it went", 0, Pull::SystemNotice, Next::SameFormat, 960, 0},
        ReplayCase{"a write fails, its frames are played too", 0, Pull::WriteFails, Next::SameFormat, 1200, 0},
        ReplayCase{"no clock, pulled at a period", 0, Pull::AtAPeriod, Next::SameFormat, 720, 0, Quirk::NoClock},
        ReplayCase{"no clock, deep queue, found by the period timeout", 20, Pull::SignalStops, Next::SameFormat,
                   2880 - 1920, 1920, Quirk::NoClock},
        ReplayCase{"no clock, the system says it went", 0, Pull::SystemNotice, Next::SameFormat, 960, 0,
                   Quirk::NoClock},
        ReplayCase{"no clock, a write fails", 0, Pull::WriteFails, Next::SameFormat, 1200, 0, Quirk::NoClock},
        // Its count says 240 frames more than it holds (it holds 960 after a top-up): the clock tells.
        ReplayCase{"it counts late, its clock tells", 0, Pull::AtAPeriod, Next::SameFormat, 480, 0,
                   Quirk::CountsLate},
        // It ran dry: the queue deepened a period, to 1680.
        ReplayCase{"its clock counts silence it played", 0, Pull::AtAPeriod, Next::SameFormat, 1200, 0,
                   Quirk::RanDry},
        // The late wake (30 ms, with 25 ms to play) took a period off its count: it counts 720 frames more
        // than it holds from then on, 2400 at the pull for 1680.
        ReplayCase{"its count stays behind after a late wake, real time since an earlier count tells", 20,
                   Pull::AtAPeriod, Next::SameFormat, 1680, 0, Quirk::StaleCount},
        ReplayCase{"deep queue into a smaller buffer, over several periods", 20, Pull::AtAPeriod,
                   Next::SmallerBuffer, 2400, 0},
        ReplayCase{"the default goes before it played it all, the next one plays the rest", 20, Pull::AtAPeriod,
                   Next::DefaultGoesToo, 720 + 720, 0},
        ReplayCase{"another channel count, dropped", 0, Pull::AtAPeriod, Next::Mono, 0, 720 + int(kFadeFrames)}),
    caseName<ReplayCase>);

TEST_F(Stage, NothingIsKeptForLaterWhenTheClockTakesOver) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, 24000);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 5);
    unplug(usb());
    unplug(main());
    tick(e);
    ASSERT_EQ(e.playingOn(), "");
    tick(e, 3);
    const int clockReached = int(v->position.load());
    main().present = true;
    auto silent = std::make_shared<Voice>(1, kDeviceRate, 64);
    mixer.add(silent);
    silent->state.store(PlayState::Playing);
    e.wake(now, true);
    ASSERT_EQ(e.playingOn(), "main");
    EXPECT_EQ(e.stats().replayedFrames, 0u);
    tick(e, 2);
    // The default goes on from where the clock had taken the clip.
    ASSERT_FALSE(main().played.empty());
    EXPECT_GT(frameValue(main().played.front()), clockReached - 480);
}

struct MoveBackCase {
    const char* name;
    bool playRequest; // a play request mid-clip; otherwise the silence after the clip
    // The device left plays a third of a period each period from the move on (its driver's timer held
    // up on a busy machine): it is kept until it has played out all it held, not only for the time that
    // would have taken.
    bool leftPlaysLate = false;
};

class MovesBack : public Stage, public ::testing::WithParamInterface<MoveBackCase> {};

// The default left for the returning card still works: it plays out what it
// holds while the card starts with the frames after it, and is closed once
// that has played. Nothing is cut, nothing heard twice.
TEST_P(MovesBack, TheDeviceLeftPlaysOutWhatItHolds) {
    const MoveBackCase& c = GetParam();
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, c.playRequest ? 24000 : 4800);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 3);
    unplug(usb());
    tick(e);
    ASSERT_EQ(e.playingOn(), "main");
    usb().present = true;
    if (c.playRequest) {
        tick(e, 5);
        auto silent = std::make_shared<Voice>(1, kDeviceRate, 64);
        mixer.add(silent);
        silent->state.store(PlayState::Playing);
        e.wake(now, true);
        ASSERT_EQ(e.playingOn(), "usb");
    } else {
        e.devicesChanged(now);
        for (int i = 0; i < 20 && e.playingOn() != "usb"; ++i)
            tick(e);
        ASSERT_EQ(e.playingOn(), "usb");
        EXPECT_EQ(v->state.load(), PlayState::Stopped);
    }
    ASSERT_GT(main().queuedFrames, 0u);
    EXPECT_TRUE(main().running);
    if (c.leftPlaysLate) {
        for (int i = 0; i < 60 && main().running; ++i) {
            now += 10;
            usb().play(kPeriod);
            main().play(kPeriod / 3);
            if (e.next().period) e.period(now);
            else e.timeout(now);
        }
    } else {
        tick(e, 8);
    }
    EXPECT_FALSE(main().running) << "the device left is closed once it has played out";
    const Heard h = heardAcross({&usb(), &main()});
    EXPECT_EQ(h.twice, 0);
    EXPECT_EQ(h.missing, 0);
    if (!c.playRequest) {
        EXPECT_EQ(h.last, 4800); // the clip's last frame was heard
    }
}

INSTANTIATE_TEST_SUITE_P(Stage, MovesBack,
                         ::testing::Values(MoveBackCase{"at a play request mid clip", true},
                                           MoveBackCase{"at the silence after the clip", false},
                                           MoveBackCase{"at a play request, the device left playing late", true, true}),
                         caseName<MoveBackCase>);

TEST_F(Stage, CardReturnsAtTheNextSilenceNeverMidClip) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, 9600); // 200 ms
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 3);
    unplug(usb());
    tick(e);
    ASSERT_EQ(e.playingOn(), "main");
    usb().present = true;
    e.devicesChanged(now);
    // Still sounding: the clip ends where it is.
    EXPECT_EQ(e.playingOn(), "main");
    tick(e, 5);
    EXPECT_EQ(e.playingOn(), "main");
    EXPECT_TRUE(e.lost());
    tick(e, 30); // the clip ends, then the silence lets the output move
    EXPECT_EQ(e.playingOn(), "usb");
    EXPECT_FALSE(e.lost());
    EXPECT_EQ(v->state.load(), PlayState::Stopped);
    EXPECT_EQ(v->position.load(), 9600u);
}

TEST_F(Stage, CardReturnsAtThePlayRequestWithoutNotification) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto a = countingVoice(mixer, 48000);
    a->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 2);
    unplug(usb());
    tick(e, 2);
    ASSERT_EQ(e.playingOn(), "main");
    usb().present = true; // the system says nothing (Wine's drivers do not)
    tick(e, 3);
    EXPECT_EQ(e.playingOn(), "main");
    auto b = countingVoice(mixer, 4800);
    a->state.store(PlayState::Stopped);
    b->state.store(PlayState::Playing);
    e.wake(now, true);
    EXPECT_EQ(e.playingOn(), "usb");
    EXPECT_FALSE(e.lost());
    // The new clip's first frame is the first thing the card hears after its return.
    ASSERT_FALSE(usb().heard.empty());
}

TEST_F(Stage, WithNoDeviceLeftTheClockKeepsTimeAndThenRests) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, 48000 * 3);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 2);
    unplug(usb());
    unplug(main());
    tick(e);
    EXPECT_EQ(e.playingOn(), "");
    EXPECT_TRUE(e.lost());
    const uint64_t before = v->position.load();
    const auto wait = e.next();
    EXPECT_FALSE(wait.period);
    EXPECT_EQ(wait.timeoutMs, OutputEngine::kClockStepMs);
    for (int i = 0; i < 100; ++i) {
        now += 10;
        e.timeout(now);
    }
    // A second of stream time for a second of the clock.
    EXPECT_NEAR(double(v->position.load() - before), 48000.0, 960.0);
    // Silence, then rest: nothing spins, a look each second is all.
    v->state.store(PlayState::Stopped);
    for (int i = 0; i < 1100 && !e.resting(); ++i) {
        now += 10;
        e.timeout(now);
    }
    EXPECT_TRUE(e.resting());
    EXPECT_FALSE(e.next().period);
    EXPECT_EQ(e.next().timeoutMs, OutputEngine::kRestLookMs);
    // The card back at the next play request.
    usb().present = true;
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    EXPECT_EQ(e.playingOn(), "usb");
    EXPECT_FALSE(e.lost());
}

TEST_F(Stage, OnTheClockTheDefaultIsTakenAgainAtThePlayRequestWhileTheCardStaysAway) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto a = countingVoice(mixer, 48000);
    a->state.store(PlayState::Playing);
    e.wake(now, true);
    unplug(usb());
    unplug(main());
    tick(e, 2);
    ASSERT_EQ(e.playingOn(), "");
    main().present = true;
    auto b = countingVoice(mixer, 4800);
    b->state.store(PlayState::Playing);
    e.wake(now, true);
    EXPECT_EQ(e.playingOn(), "main");
    EXPECT_TRUE(e.lost());
}

struct LossCase {
    const char* name;
    bool gonePresent;    // the lost device still listed (a driver's stale list)
    bool defaultAlsoGone;
    const char* newDefault;
    const char* expected;
};

class Losses : public Stage, public ::testing::WithParamInterface<LossCase> {};

TEST_P(Losses, GoWhereTheSystemStillPlays) {
    const LossCase& c = GetParam();
    system.devices["other"];
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, 48000);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 2);
    usb().failNextCall = true;
    if (!c.gonePresent) unplug(usb());
    if (c.defaultAlsoGone) unplug(main());
    system.defaultDevice = c.newDefault;
    tick(e);
    EXPECT_EQ(e.playingOn(), c.expected);
    EXPECT_TRUE(e.lost());
}

INSTANTIATE_TEST_SUITE_P(
    Stage, Losses,
    ::testing::Values(LossCase{"unplugged", false, false, "main", "main"},
                      LossCase{"invalidated but still listed", true, false, "main", "main"},
                      LossCase{"the card was the default, another takes over", false, false, "other", "other"},
                      LossCase{"stale default names the lost card", true, false, "usb", ""},
                      LossCase{"default gone too", false, true, "main", ""}),
    caseName<LossCase>);

TEST_F(Stage, TwoLossesInARowEndOnWhatIsLeft) {
    system.devices["other"];
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, 48000);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 2);
    unplug(usb());
    tick(e);
    ASSERT_EQ(e.playingOn(), "main");
    unplug(main());
    system.defaultDevice = "other";
    tick(e);
    EXPECT_EQ(e.playingOn(), "other");
    const uint64_t pos = v->position.load();
    tick(e, 5);
    EXPECT_GT(v->position.load(), pos);
}

TEST_F(Stage, CardGoneWhileOpeningPlaysOnTheDefault) {
    usb().opens = false;
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    EXPECT_EQ(e.playingOn(), "main");
    EXPECT_TRUE(e.lost());
    usb().opens = true;
    tick(e, 60); // silent: the card is taken at the next look
    EXPECT_EQ(e.playingOn(), "usb");
    EXPECT_FALSE(e.lost());
}

TEST_F(Stage, CardGoneDuringARestIsLostAtTheNextPlay) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    restAfterSilence(e);
    ASSERT_TRUE(e.resting());
    unplug(usb());
    auto v = countingVoice(mixer, 4800);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    EXPECT_EQ(e.playingOn(), "main");
    EXPECT_TRUE(e.lost());
    tick(e, 3);
    EXPECT_FALSE(main().heard.empty());
    EXPECT_GT(v->position.load(), 0u);
}

// A system that says nothing of a removal (Wine's PulseAudio driver): the looks at rest find it, within
// two of them, before any clip, and the card is taken back the same way when it returns.
TEST_F(Stage, CardGoneDuringARestIsSeenWithinTwoSecondsWithoutAWordFromTheSystem) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    restAfterSilence(e);
    ASSERT_TRUE(e.resting());
    ASSERT_FALSE(e.lost());
    unplug(usb());
    int waited = 0;
    while (!e.lost() && waited < 2000) {
        const auto wait = e.next();
        ASSERT_FALSE(wait.period);
        ASSERT_GT(wait.timeoutMs, 0);
        now += wait.timeoutMs;
        waited += wait.timeoutMs;
        e.timeout(now);
    }
    EXPECT_TRUE(e.lost());
    EXPECT_LE(waited, 2000);
    EXPECT_TRUE(e.resting());
    EXPECT_FALSE(main().running); // taken for the next clip, at rest
    usb().present = true;
    for (int i = 0; i < 2 && e.lost(); ++i) {
        now += e.next().timeoutMs;
        e.timeout(now);
    }
    EXPECT_FALSE(e.lost());
    EXPECT_TRUE(e.resting());
}

TEST_F(Stage, APlayThatWakesARestingOutputIsStampedWithItsFirstSamples) {
    // The first samples of a clip that starts the device again are written at the wake, and say so: the
    // time from a click to sound is measured from that stamp.
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    restAfterSilence(e);
    ASSERT_TRUE(e.resting());
    auto v = countingVoice(mixer, 4800);
    v->awaitingFirstOutput.store(true);
    v->state.store(PlayState::Playing);
    now += 3;
    e.wake(now, true);
    EXPECT_EQ(e.playingOn(), "usb");
    EXPECT_EQ(v->firstOutputAt.load(), now);
}

TEST_F(Stage, APolledStreamWakesTheOutputEveryHalfPeriodAndIsClosedAtRest) {
    usb().format.polled = true;
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    EXPECT_FALSE(e.next().period);
    EXPECT_TRUE(e.next().polled);
    EXPECT_EQ(e.next().timeoutMs, 5);
    auto v = countingVoice(mixer, 4800);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    // The half-period timeouts keep the device fed: nothing of the clip is lost.
    for (int i = 0; i < 40; ++i) {
        now += 5;
        usb().play(kPeriod / 2);
        e.timeout(now);
    }
    const Heard heard = heardAcross({&usb()});
    EXPECT_EQ(heard.last, 4800);
    EXPECT_EQ(heard.missing, 0);
    EXPECT_EQ(heard.twice, 0);
    // Ten seconds of silence: it rests at once with its stream closed (there is no signal to watch for), and
    // the next play opens it again.
    for (int i = 0; i < 2100 && !e.resting(); ++i) {
        now += 5;
        usb().play(kPeriod / 2);
        e.timeout(now);
    }
    ASSERT_TRUE(e.resting());
    EXPECT_EQ(e.next().timeoutMs, OutputEngine::kRestLookMs);
    EXPECT_EQ(usb().opened, 1);
    auto w = countingVoice(mixer, 480);
    w->state.store(PlayState::Playing);
    e.wake(now, true);
    EXPECT_EQ(usb().opened, 2);
    EXPECT_EQ(e.playingOn(), "usb");
}

TEST_F(Stage, FollowingTheDefaultMovesWhenItChangesAtASilence) {
    OutputEngine e(mixer, system, "", kTps);
    e.start(now);
    EXPECT_EQ(e.playingOn(), "main");
    auto v = countingVoice(mixer, 4800);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    system.defaultDevice = "usb";
    e.devicesChanged(now);
    EXPECT_EQ(e.playingOn(), "main"); // mid-clip
    tick(e, 70);
    EXPECT_EQ(e.playingOn(), "usb");
    EXPECT_FALSE(e.lost());
    unplug(usb());
    unplug(main());
    e.devicesChanged(now);
    EXPECT_EQ(e.playingOn(), "");
    EXPECT_TRUE(e.lost());
}

TEST_F(Stage, ANotificationOfTheCardsRemovalMovesAtOnce) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    usb().present = false;
    e.devicesChanged(now);
    EXPECT_EQ(e.playingOn(), "main");
    EXPECT_TRUE(e.lost());
}

TEST_F(Stage, AMoveToADeviceOfAnotherRateKeepsPositions) {
    main().format = DeviceFormat{44100, 2, 441, 441 * 4};
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    auto v = countingVoice(mixer, 48000);
    v->state.store(PlayState::Playing);
    e.wake(now, true);
    tick(e, 5);
    const uint64_t pos = v->position.load();
    unplug(usb());
    tick(e);
    ASSERT_EQ(e.playingOn(), "main");
    EXPECT_EQ(mixer.rate(), 44100u);
    EXPECT_EQ(e.stats().rate, 44100u);
    // What the card had not played was mixed at 48 kHz: not written to a 44.1 kHz device.
    EXPECT_EQ(e.stats().replayedFrames, 0u);
    tick(e, 10);
    // About 110 ms more of the stream and the new device's first queue, resampled: nothing went back
    // and nothing was skipped.
    EXPECT_GT(v->position.load(), pos + 48000 / 10);
    EXPECT_LT(v->position.load(), pos + 8000);
}

TEST_F(Stage, RapidUnplugAndReplugEndsOnTheCard) {
    OutputEngine e(mixer, system, "usb", kTps);
    e.start(now);
    for (int i = 0; i < 10; ++i) {
        auto v = countingVoice(mixer, 2400);
        v->state.store(PlayState::Playing);
        e.wake(now, true);
        tick(e, 2);
        unplug(usb());
        tick(e, 2);
        ASSERT_EQ(e.playingOn(), "main") << i;
        usb().present = true;
        tick(e, 1);
        v->state.store(PlayState::Stopped);
        mixer.release(*v);
        mixer.reap();
    }
    auto last = countingVoice(mixer, 2400);
    last->state.store(PlayState::Playing);
    e.wake(now, true);
    EXPECT_EQ(e.playingOn(), "usb");
    EXPECT_FALSE(e.lost());
    const size_t heard = usb().heard.size();
    tick(e, 3);
    EXPECT_GT(usb().heard.size(), heard); // not stuck
    e.finish();
    EXPECT_FALSE(usb().running);
}

// The render thread woken late: the queue deepens before the device runs
// dry, never shrinks back, and stops at its cap. Ticks are milliseconds; the
// device plays in real time, as much as it holds.
struct LateWake : Stage {
    uint64_t dry = 0; // frames the device had to play and did not have

    LateWake() {
        usb().format = DeviceFormat{kDeviceRate, 2, kPeriod, kDeviceRate * 120 / 1000};
    }
    // The output started on the card, a 30 s voice asked to play.
    std::shared_ptr<Voice> playLong(OutputEngine& e) {
        e.start(now);
        auto v = countingVoice(mixer, 48000 * 30);
        v->state.store(PlayState::Playing);
        e.wake(now, true);
        return v;
    }
    // One period signal `late` ms after it was due.
    void wakeAfter(OutputEngine& e, int late) {
        const uint64_t due = uint64_t(10 + late) * kDeviceRate / 1000;
        dry += due > usb().queuedFrames ? due - usb().queuedFrames : 0;
        now += 10 + late;
        usb().play(due);
        e.period(now);
    }
};

TEST_F(LateWake, OnTimeWakesKeepTheLowLatency) {
    OutputEngine e(mixer, system, "usb", kTps);
    auto v = playLong(e);
    // A second of wakes with the jitter of a quiet machine (up to 3 ms late).
    for (int i = 0; i < 100; ++i)
        wakeAfter(e, i % 4);
    EXPECT_EQ(e.stats().queueFrames, kPeriod * 5 / 2);
    EXPECT_EQ(e.stats().queueGrowths, 0u);
    EXPECT_EQ(e.stats().worstLateUs, 3000u);
    EXPECT_EQ(dry, 0u);
    // A play request adds at most half a period above the target.
    e.wake(now, true);
    EXPECT_LE(usb().queuedFrames, kPeriod * 3);
}

struct LatenessCase {
    const char* name;
    std::vector<int> lateMs; // one wake after the other
    uint32_t queueAfter;     // frames
    bool gap;
};

class Lateness : public LateWake, public ::testing::WithParamInterface<LatenessCase> {};

TEST_P(Lateness, DeepenTheQueueForTheRestOfTheOutput) {
    const LatenessCase& c = GetParam();
    OutputEngine e(mixer, system, "usb", kTps);
    auto v = playLong(e);
    wakeAfter(e, 0);
    uint32_t depth = e.stats().queueFrames;
    for (int late : c.lateMs) {
        wakeAfter(e, late);
        ASSERT_GE(e.stats().queueFrames, depth) << "shrank";
        depth = e.stats().queueFrames;
    }
    EXPECT_EQ(depth, c.queueAfter);
    EXPECT_EQ(dry > 0, c.gap) << dry << " frames dry";
    // Ten quiet seconds later, mid-sound: still as deep.
    for (int i = 0; i < 1000; ++i)
        wakeAfter(e, 0);
    EXPECT_EQ(e.stats().queueFrames, depth);
    // Nothing was lost or played twice on the way (the voice counts 1..30000 over and over,
    // after the silence queued before it started).
    const auto& heard = usb().heard;
    size_t first = 0;
    while (first < heard.size() && frameValue(heard[first]) == 0)
        ++first;
    ASSERT_LT(first, heard.size());
    for (size_t i = first + 1; i < heard.size(); ++i)
        ASSERT_EQ(frameValue(usb().heard[i]), frameValue(usb().heard[i - 1]) % 30000 + 1) << i;
}

// Starting at 25 ms (1200 frames): a wake more than 5 ms late leaves less than a
// period, and the queue grows to two periods and twice the lateness.
INSTANTIATE_TEST_SUITE_P(
    Stage, Lateness,
    ::testing::Values(LatenessCase{"a little late is nothing", {4, 5, 2}, 1200, false},
                      LatenessCase{"late before a gap grows in time", {8, 15, 15, 12}, 1728, false},
                      LatenessCase{"ever later, grows each time", {8, 18, 38}, 4608, false},
                      LatenessCase{"a stall grows to the cap", {8, 70, 70}, 4800, true},
                      LatenessCase{"a first stall costs a gap and then none", {30, 30, 30, 35}, 3840, true}),
    caseName<LatenessCase>);

TEST_F(LateWake, AnUnderrunTheDeviceReportsDeepensTheQueue) {
    OutputEngine e(mixer, system, "usb", kTps);
    auto v = playLong(e);
    wakeAfter(e, 0);
    // The device's clock ran on past all it was given (a driver's own stall).
    usb().consumed += 2000;
    wakeAfter(e, 0);
    EXPECT_EQ(e.stats().glitches, 1u);
    EXPECT_EQ(e.stats().queueFrames, kPeriod * 7 / 2);
    EXPECT_EQ(e.stats().queueGrowths, 1u);
}

TEST_F(LateWake, ADeviceWithNoRoomKeepsTodaysDepthAndAMoveKeepsTheDepthReached) {
    main().format = DeviceFormat{44100, 2, 440, 440 * 3};
    OutputEngine e(mixer, system, "usb", kTps);
    auto v = playLong(e);
    wakeAfter(e, 0);
    wakeAfter(e, 20);
    const uint32_t grown = e.stats().queueFrames;
    ASSERT_GT(grown, kPeriod * 5 / 2);
    // The card goes; the default's buffer (three periods) leaves no room to grow.
    unplug(usb());
    tick(e);
    ASSERT_EQ(e.playingOn(), "main");
    EXPECT_EQ(e.stats().queueFrames, 440u * 5 / 2);
    for (int i = 0; i < 5; ++i) {
        now += 40;
        main().play(440 * 4);
        e.period(now);
    }
    EXPECT_EQ(e.stats().queueFrames, 440u * 5 / 2);
    // Back on the card at the next silence: as deep as it had grown.
    usb().present = true;
    v->state.store(PlayState::Stopped);
    tick(e, 60);
    ASSERT_EQ(e.playingOn(), "usb");
    EXPECT_EQ(e.stats().queueFrames, grown);
}

} // namespace
