// The channel list over the audio library's device numbering and outputs, on
// the library's fake endpoints: a card pulled out changes the system's listing
// at once, as on Windows.
#include "audio/ChannelList.h"

#include "audiolib/core/DeviceNumbers.h"
#include "audiolib/core/FakeEndpoints.h"
#include "audiolib/core/OutputEngine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace audiolib;
using audio::ChannelList;
using audio::ListedDevice;

namespace {

constexpr double kTps = 1000.0;

// The library as the program reaches it: BASS_GetDeviceInfo's numbering, BASS_Init's choice of endpoint and
// its output over the fake endpoints (device 1 follows the default, as the library's output does).
class FakeLibrary final : public audio::OutputDevices {
  public:
    explicit FakeLibrary(FakeSystem& system) : system_(system), numbers_(system) {
        mixer_.setFormat(kFakeDeviceRate, 2, kFakePeriod * 4);
    }

    std::vector<ListedDevice> list() override {
        std::vector<ListedDevice> out;
        for (uint32_t n = 1; n <= uint32_t(ChannelList::kMaxDevices); ++n)
            if (auto e = numbers_.info(n, clock())) out.push_back({e->id, e->name});
        return out;
    }
    bool open(int number) override {
        ++opens;
        engine_.reset();
        openedId_.clear();
        if (number == 0) return true;
        const auto choice = numbers_.choose(number, clock());
        if (!choice) return false;
        if (choice->number == 0) return true;
        engine_ = std::make_unique<OutputEngine>(mixer_, system_, choice->number == 1 ? "" : choice->endpoint.id,
                                                 kTps);
        engine_->start(now_);
        openedId_ = choice->endpoint.id;
        return true;
    }
    std::string openedId() override { return openedId_; }
    bool lost() override { return engine_ && engine_->lost(); }

    // A clip played for a tenth of a second: the devices that got it.
    void playClip() {
        auto v = std::make_shared<Voice>(1, kFakeDeviceRate, 48000);
        std::vector<int16_t> tone(4800, 8000);
        v->ring.write(tone.data(), tone.size());
        v->sourceEnded.store(true);
        mixer_.add(v);
        v->state.store(PlayState::Playing);
        now_ += 1;
        if (engine_) engine_->wake(now_, true);
        for (int i = 0; i < 12 && engine_; ++i) {
            now_ += 10;
            for (auto& [id, d] : system_.devices)
                if (d.running) d.play(kFakePeriod);
            if (engine_->next().period) engine_->period(now_);
            else engine_->timeout(now_);
        }
    }

    int opens = 0;

  private:
    DeviceNumbers::Clock::time_point clock() { return DeviceNumbers::Clock::time_point(std::chrono::milliseconds(now_)); }

    FakeSystem& system_;
    DeviceNumbers numbers_;
    Mixer mixer_;
    std::unique_ptr<OutputEngine> engine_;
    std::string openedId_;
    int64_t now_ = 1000;
};

bool heard(const FakeDevice& d) {
    return std::any_of(d.heard.begin(), d.heard.end(), [](float x) { return x > 0.1f; });
}

// Three cards beside the default: "Main" (the default), then "Card A", "Card B", "Card C" by name.
struct ThreeCards : ::testing::Test {
    FakeSystem system;
    FakeLibrary library{system};
    ChannelList list;

    ThreeCards() {
        system.devices["{main}"].name = "Main";
        system.devices["{a}"].name = "Card A";
        system.devices["{b}"].name = "Card B";
        system.devices["{c}"].name = "Card C";
        system.defaultDevice = "{main}";
        list.fillDevices(library.list());
        list.select(1);
        list.openSelected(library);
    }
    int positionOf(const std::string& name) const {
        const auto& e = list.entries();
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].name == name) return int(i);
        return -1;
    }
    void clearHeard() {
        for (auto& [id, d] : system.devices)
            d.heard.clear();
    }
};

TEST(DeviceNumbers, AListingReadAfterARemovalNumbersTheDevicesLeftAtOnce) {
    FakeSystem system;
    system.devices["{main}"].name = "Main";
    system.devices["{a}"].name = "Card A";
    system.devices["{b}"].name = "Card B";
    system.devices["{c}"].name = "Card C";
    system.defaultDevice = "{main}";
    DeviceNumbers numbers(system);
    const auto t0 = DeviceNumbers::Clock::time_point(std::chrono::seconds(5));
    EXPECT_EQ(numbers.info(1, t0)->name, "Main");
    EXPECT_EQ(numbers.info(3, t0)->name, "Card B");
    system.devices["{a}"].pull();
    // The first info call reads afresh: Card B is device 2 now, Card C device 3, and there is no device 4.
    EXPECT_EQ(numbers.info(1, t0)->name, "Main");
    EXPECT_EQ(numbers.info(2, t0)->name, "Card B");
    EXPECT_EQ(numbers.info(3, t0)->name, "Card C");
    EXPECT_FALSE(numbers.info(4, t0));
    // BASS_Init right after takes the numbers the caller was shown.
    EXPECT_EQ(numbers.choose(3, t0)->endpoint.id, "{c}");
    EXPECT_FALSE(numbers.choose(4, t0));
    // Card B pulled too: an Init with no reading just before it reads the system itself.
    system.devices["{b}"].pull();
    const auto later = t0 + DeviceNumbers::kFresh + std::chrono::milliseconds(1);
    EXPECT_EQ(numbers.choose(2, later)->endpoint.id, "{c}");
    EXPECT_EQ(numbers.info(2, later)->name, "Card C"); // the info calls that follow report that same listing
    EXPECT_FALSE(numbers.choose(3, later));
    EXPECT_EQ(numbers.choose(-1, later)->endpoint.id, "{main}");
}

TEST_F(ThreeCards, TheEntryBelowAPulledCardPlaysOnItsOwnCard) {
    ASSERT_EQ(positionOf("Card B"), 3);
    system.devices["{a}"].pull(); // the middle card, after the list was filled
    clearHeard();
    const auto outcome = list.choose(3, library);
    EXPECT_TRUE(outcome.switched);
    library.playClip();
    EXPECT_TRUE(heard(system.devices["{b}"]));
    EXPECT_FALSE(heard(system.devices["{c}"]));
    EXPECT_FALSE(heard(system.devices["{main}"]));
    // The list read again: Card A is gone from it, Card B chosen at its new place.
    EXPECT_EQ(positionOf("Card A"), -1);
    EXPECT_EQ(list.selected(), positionOf("Card B"));
}

TEST_F(ThreeCards, TheLastEntryPickedWhileItsCardIsGoneLeavesThePreviousDevicePlaying) {
    ASSERT_TRUE(list.choose(positionOf("Card A"), library).switched);
    const int opens = library.opens;
    system.devices["{c}"].pull();
    clearHeard();
    const auto outcome = list.choose(positionOf("Card C"), library);
    EXPECT_FALSE(outcome.switched);
    ASSERT_TRUE(outcome.playing);
    EXPECT_EQ(outcome.playing->name, "Card A");
    // Card C is not listed: the output that played was not even released.
    EXPECT_EQ(library.opens, opens);
    library.playClip();
    EXPECT_TRUE(heard(system.devices["{a}"]));
    EXPECT_EQ(list.entries()[size_t(list.selected())].name, "Card A");
    EXPECT_EQ(positionOf("Card C"), -1);
}

TEST_F(ThreeCards, ACardListedButThatCannotBeOpenedGivesThePreviousDeviceBack) {
    ASSERT_TRUE(list.choose(positionOf("Card A"), library).switched);
    system.devices["{b}"].opens = false; // listed, but taken by another program
    clearHeard();
    const auto outcome = list.choose(positionOf("Card B"), library);
    EXPECT_FALSE(outcome.switched);
    ASSERT_TRUE(outcome.playing);
    EXPECT_EQ(outcome.playing->name, "Card A");
    EXPECT_FALSE(library.lost());
    library.playClip();
    EXPECT_TRUE(heard(system.devices["{a}"]));
    EXPECT_FALSE(heard(system.devices["{main}"]));
    EXPECT_EQ(list.entries()[size_t(list.selected())].name, "Card A");
}

TEST_F(ThreeCards, WhenThePreviousDeviceIsGoneTooTheDefaultPlays) {
    ASSERT_TRUE(list.choose(positionOf("Card A"), library).switched);
    system.devices["{a}"].pull();
    system.devices["{b}"].opens = false;
    clearHeard();
    const auto outcome = list.choose(positionOf("Card B"), library);
    EXPECT_FALSE(outcome.switched);
    ASSERT_TRUE(outcome.playing);
    EXPECT_EQ(outcome.playing->name, "Main");
    library.playClip();
    EXPECT_TRUE(heard(system.devices["{main}"]));
}

TEST_F(ThreeCards, TheChosenCardPulledOutKeepsItsPlaceMarkedAndComesBackUnmarked) {
    ASSERT_TRUE(list.choose(positionOf("Card B"), library).switched);
    const int position = list.selected();
    system.devices["{b}"].pull();
    EXPECT_TRUE(list.update(library.list()));
    EXPECT_EQ(list.selected(), position);
    EXPECT_TRUE(list.entries()[size_t(position)].gone);
    EXPECT_EQ(list.entries()[size_t(position)].name, "Card B");
    EXPECT_FALSE(list.update(library.list()));
    system.devices["{b}"].present = true;
    EXPECT_TRUE(list.update(library.list()));
    EXPECT_EQ(list.selected(), position);
    EXPECT_FALSE(list.entries()[size_t(position)].gone);
}

TEST_F(ThreeCards, TheStoredNameWinsWhenTheStoredPositionNowNamesAnotherDevice) {
    // Card A chosen at position 2 in an earlier run; it has since gone, so position 2 is Card B now.
    system.devices["{a}"].pull();
    list.fillDevices(library.list());
    EXPECT_EQ(list.startPosition(2, "Card B"), 2);
    EXPECT_EQ(list.startPosition(3, "Card B"), 2);
    EXPECT_EQ(list.startPosition(2, "Card A"), 2); // not listed: the position as stored
    EXPECT_EQ(list.startPosition(2, ""), 2);
    EXPECT_EQ(list.startPosition(0, "Card C"), 3);
    EXPECT_EQ(list.startPosition(9, ""), 1);
    EXPECT_EQ(list.startPosition(4, ""), 3); // the number of entries: the last one
}

TEST(ChannelListFallback, AFailedPairGoesBackToThePairThatPlayed) {
    // No default device: the fixed entries by number, the library failing for every pair but the first.
    struct PairsOnly final : audio::OutputDevices {
        int open_ = -2;
        std::vector<ListedDevice> list() override { return {}; }
        bool open(int number) override {
            open_ = number <= 1 ? number : -2;
            return number <= 1;
        }
        std::string openedId() override { return {}; }
        bool lost() override { return false; }
    } devices;
    ChannelList list;
    list.fillFallback();
    list.select(list.startPosition(1, ""));
    list.openSelected(devices);
    EXPECT_EQ(devices.open_, 1);
    const auto outcome = list.choose(3, devices);
    EXPECT_FALSE(outcome.switched);
    EXPECT_EQ(devices.open_, 1);
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(list.startPosition(7, ""), 4);
}

} // namespace
