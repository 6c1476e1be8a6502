// The output channel list's entries and the switch between them, apart from
// the window: each device entry holds its endpoint's identity, never a device
// number, because the audio library numbers the devices of a listing read at
// the moment it is asked, and a card added or pulled out since the list was
// filled moves every number after it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

// A device as the audio library lists it now: device n is element n - 1.
struct ListedDevice {
    std::string id;   // the endpoint's identity
    std::string name; // UTF-8
};

// What the channel list needs of the audio library.
class OutputDevices {
  public:
    virtual ~OutputDevices() = default;
    // The devices as numbered now, at most ChannelList::kMaxDevices of them.
    virtual std::vector<ListedDevice> list() = 0;
    // Releases the output, then initialises the library on device `number`
    // (0: no sound, -1: the system's default).
    virtual bool open(int number) = 0;
    // The identity of the device the library has open; empty for none or the no-sound device.
    virtual std::string openedId() = 0;
    // Whether the open device is gone and its sound goes elsewhere meanwhile.
    virtual bool lost() = 0;
};

struct ChannelEntry {
    std::string id;   // the device's identity; empty for the entries with a fixed number
    std::string name; // UTF-8
    int number = -1;  // the fixed device number ("不输出音效" 0, the fallback entries 1-4); -1: by identity
    bool gone = false; // the chosen device, no longer listed (it keeps its place until another is chosen)

    bool sameDevice(const ChannelEntry& other) const {
        return number == other.number && (number >= 0 || id == other.id);
    }
};

class ChannelList {
  public:
    static constexpr int kMaxDevices = 5;

    // Device mode: "不输出音效", then the devices listed.
    void fillDevices(const std::vector<ListedDevice>& listed);
    // Fallback mode: "不输出音效", then the output pairs of a multi-channel card, by number.
    void fillFallback();

    const std::vector<ChannelEntry>& entries() const { return entries_; }
    int selected() const { return selected_; }
    // Selects by the list control's rule: a position past the last selects the last.
    void select(int position);
    // The entry whose device is open now, nullptr before the first open.
    const ChannelEntry* opened() const { return opened_ ? &*opened_ : nullptr; }

    // The position to select at start-up for the stored passage (the entry's position) and the
    // stored device name: the name wins when the position now names another device and an entry
    // has that name.
    int startPosition(int passage, std::string_view storedName) const;

    // Opens the selected entry's device (start-up): nothing is checked, as the library plays on the
    // default meanwhile when it cannot open it.
    void openSelected(OutputDevices& devices);

    // Takes a new listing: the device entries follow it; the chosen device keeps its entry (marked
    // gone while it is not listed) and stays selected. Returns whether the entries changed.
    bool update(const std::vector<ListedDevice>& listed);

    // The user picked `position`. The switch succeeds when that device is listed, opens and is
    // the one the library opened; otherwise the device that played before is opened again (the
    // system's default when that cannot be, and the no-sound device as the last resort) and the
    // selection goes back to it. The entry left selected is the one that plays.
    struct Outcome {
        bool switched = false;
        // On failure: the entry that plays instead (nullopt when nothing could be opened).
        std::optional<ChannelEntry> playing;
    };
    Outcome choose(int position, OutputDevices& devices);

  private:
    // The device number of `entry` in `listed`; nullopt when it is not listed.
    static std::optional<int> numberIn(const ChannelEntry& entry, const std::vector<ListedDevice>& listed);
    // touched: whether the output was released on the way (the entry was listed).
    bool openExactly(const ChannelEntry& entry, OutputDevices& devices, bool& touched);
    std::optional<ChannelEntry> reopen(const std::optional<ChannelEntry>& previous, OutputDevices& devices);
    int positionOf(const ChannelEntry& entry) const;

    std::vector<ChannelEntry> entries_;
    bool fallback_ = false;
    int selected_ = -1;
    std::optional<ChannelEntry> opened_;
};

} // namespace audio
