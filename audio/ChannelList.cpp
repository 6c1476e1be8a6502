#include "audio/ChannelList.h"

#include <algorithm>
#include <array>

namespace audio {
namespace {

const ChannelEntry kNoSound{"", "不输出音效", 0};

} // namespace

void ChannelList::fillDevices(const std::vector<ListedDevice>& listed) {
    fallback_ = false;
    entries_.assign(1, kNoSound);
    for (size_t i = 0; i < listed.size() && i < size_t(kMaxDevices); ++i)
        entries_.push_back({listed[i].id, listed[i].name, -1});
    selected_ = -1;
}

void ChannelList::fillFallback() {
    fallback_ = true;
    entries_.assign(1, kNoSound);
    constexpr std::array<const char*, 4> kPairs{"系统音源", "4/5", "6/7", "8/9"};
    for (size_t i = 0; i < kPairs.size(); ++i)
        entries_.push_back({"", kPairs[i], int(i) + 1});
    selected_ = -1;
}

void ChannelList::select(int position) {
    const int count = int(entries_.size());
    selected_ = position < 0 ? -1 : std::min(position, count - 1);
}

int ChannelList::startPosition(int passage, std::string_view storedName) const {
    const int count = int(entries_.size());
    if (fallback_) return std::min(passage > 0 ? passage : 1, count - 1);
    int position = passage >= 1 && passage <= count ? std::min(passage, count - 1) : std::min(1, count - 1);
    // The stored position names another device now (one was added or removed before it): the device
    // the user chose, found by its name, wins.
    if (!storedName.empty() && position >= 0 && entries_[size_t(position)].name != storedName) {
        for (int i = 1; i < count; ++i)
            if (entries_[size_t(i)].number < 0 && entries_[size_t(i)].name == storedName) return i;
    }
    return position;
}

std::optional<int> ChannelList::numberIn(const ChannelEntry& entry, const std::vector<ListedDevice>& listed) {
    if (entry.number >= 0) return entry.number;
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].id == entry.id) return int(i) + 1;
    return std::nullopt;
}

int ChannelList::positionOf(const ChannelEntry& entry) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].sameDevice(entry)) return int(i);
    return -1;
}

void ChannelList::openSelected(OutputDevices& devices) {
    if (selected_ < 0) return;
    const ChannelEntry& entry = entries_[size_t(selected_)];
    const auto number = numberIn(entry, devices.list());
    devices.open(number.value_or(-1));
    opened_ = entry;
}

bool ChannelList::update(const std::vector<ListedDevice>& listed) {
    if (fallback_) return false;
    std::optional<ChannelEntry> chosen;
    if (selected_ >= 0) chosen = entries_[size_t(selected_)];
    std::vector<ChannelEntry> next(1, kNoSound);
    for (size_t i = 0; i < listed.size() && i < size_t(kMaxDevices); ++i)
        next.push_back({listed[i].id, listed[i].name, -1});
    int position = -1;
    if (chosen) {
        for (size_t i = 0; i < next.size(); ++i)
            if (next[i].sameDevice(*chosen)) position = int(i);
        if (position < 0) {
            chosen->gone = true;
            position = std::min(selected_, int(next.size()));
            next.insert(next.begin() + position, *chosen);
        }
    }
    const auto same = [](const ChannelEntry& a, const ChannelEntry& b) {
        return a.sameDevice(b) && a.name == b.name && a.gone == b.gone;
    };
    const bool changed = position != selected_ || !std::equal(next.begin(), next.end(), entries_.begin(),
                                                              entries_.end(), same);
    entries_ = std::move(next);
    selected_ = position;
    return changed;
}

bool ChannelList::openExactly(const ChannelEntry& entry, OutputDevices& devices, bool& touched) {
    touched = false;
    const auto number = numberIn(entry, devices.list());
    // Not listed: the output that plays is left alone.
    if (!number) return false;
    touched = true;
    if (!devices.open(*number)) return false;
    // The library numbers a listing of its own, read as it opens: a card pulled out in between moves the
    // numbers, and then another device opened. One it could not open plays on the default: not this entry.
    return entry.number >= 0 || (devices.openedId() == entry.id && !devices.lost());
}

std::optional<ChannelEntry> ChannelList::reopen(const std::optional<ChannelEntry>& previous,
                                                OutputDevices& devices) {
    if (previous) {
        const auto number = numberIn(*previous, devices.list());
        // The device left may itself be lost and play on the default: it is still the one the user chose.
        if (number && devices.open(*number) && (previous->number >= 0 || devices.openedId() == previous->id))
            return previous;
    }
    if (devices.open(-1)) {
        const std::string id = devices.openedId();
        if (id.empty()) return kNoSound;
        for (const ListedDevice& d : devices.list())
            if (d.id == id) return ChannelEntry{d.id, d.name, -1};
        return ChannelEntry{id, id, -1};
    }
    if (devices.open(0)) return kNoSound;
    return std::nullopt;
}

ChannelList::Outcome ChannelList::choose(int position, OutputDevices& devices) {
    if (position < 0 || position >= int(entries_.size())) return {};
    const ChannelEntry target = entries_[size_t(position)];
    bool touched = false;
    if (openExactly(target, devices, touched)) {
        opened_ = target;
        opened_->gone = false;
        selected_ = position;
        update(devices.list());
        return {true, std::nullopt};
    }
    std::optional<ChannelEntry> playing = touched ? reopen(opened_, devices) : opened_;
    opened_ = playing;
    selected_ = playing ? positionOf(*playing) : -1;
    update(devices.list());
    if (playing && selected_ < 0) {
        // The system's default stood in and it is not among the entries shown: it is added for what it is.
        entries_.push_back(*playing);
        selected_ = int(entries_.size()) - 1;
    }
    return {false, playing};
}

} // namespace audio
