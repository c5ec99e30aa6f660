#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tolvane::pedal
{

/** One taught MIDI switch: `type` 0 none, 1 control change, 2 program change; `number` the controller or
    program number as received (-1 when none); `channel` 1..16, or 0 for any channel. Written field by field. */
struct MidiMap
{
    std::atomic<int> type{0};
    std::atomic<int> number{-1};
    std::atomic<int> channel{0};
};

/** Two foot switches a player teaches by example from a MIDI controller: switch 0 works the bypass, switch 1
    chooses slot A or B.

    Teaching: `armLearn` makes the next control or program change that arrives become the switch's map; that
    message switches nothing. Working: a message matching the bypass map and then one matching the A/B map
    (a message may match both) switches: a program change toggles, a control change sets from its value (below
    64 bypasses or selects A; 64 and above plays or selects B).

    Threads: `handle` runs on the audio thread (no lock, no allocation); the rest on the message thread.
    `version` rises at every change of a map or of the learn target, so a face can tell when to refresh. */
class MidiSwitches
{
public:
    static constexpr int kBypass = 0;
    static constexpr int kAB = 1;

    /** What one block's messages did. */
    struct Outcome
    {
        int matches = 0;       ///< messages that worked a switch (0: nothing to bring in line)
        bool bypassed = false; ///< the bypass after the block
        int slot = 0;          ///< the active slot after the block
    };

    std::array<MidiMap, 2> maps;
    /** 0 not learning; 1 the next message teaches the bypass switch; 2 the A/B switch. */
    std::atomic<int> learnTarget{0};
    std::atomic<int> version{0};

    /** Arms switch `index` to learn, or cancels learning when `cancel` is set. */
    void armLearn(int index, bool cancel) noexcept
    {
        learnTarget.store(cancel ? 0 : clampIndex(index) + 1);
        version.fetch_add(1);
    }

    /** Forgets switch `index`'s map. */
    void clearMap(int index) noexcept
    {
        setMap(index, 0, -1, 0);
        version.fetch_add(1);
    }

    /** Sets a map as read from a saved state (no version change: the caller raises it once). Each field is
        range-checked on its own: a type other than 0..2, a number outside -1..127 or a channel outside 0..16
        reads as that field's "none" (0, -1, 0), so no stored value can match what no message carries. */
    void setMap(int index, int type, int number, int channel) noexcept
    {
        MidiMap& map = maps[static_cast<std::size_t>(clampIndex(index))];
        map.type.store(type >= 0 && type <= 2 ? type : 0);
        map.number.store(number >= -1 && number <= 127 ? number : -1);
        map.channel.store(channel >= 0 && channel <= 16 ? channel : 0);
    }

    /** "PC " and the number counted from 1, "CC " and the number, or empty text for an empty map. */
    juce::String mapDescription(int index) const
    {
        const MidiMap& map = maps[static_cast<std::size_t>(clampIndex(index))];
        switch (map.type.load())
        {
        case 2:
            return "PC " + juce::String(map.number.load() + 1);
        case 1:
            return "CC " + juce::String(map.number.load());
        default:
            return {};
        }
    }

    /** Reads every control and program change of `midi` in order, starting from `bypassed` and `slot`. Other
        messages are ignored; the buffer is left as it is. Audio thread. */
    Outcome handle(const juce::MidiBuffer& midi, bool bypassed, int slot) noexcept
    {
        Outcome outcome{0, bypassed, slot};
        for (const juce::MidiMessageMetadata event : midi)
        {
            if (event.numBytes < 2)
                continue;
            const int status = event.data[0];
            const int kind = (status & 0xF0) == 0xB0 ? 1 : (status & 0xF0) == 0xC0 ? 2 : 0;
            if (kind == 0 || (kind == 1 && event.numBytes < 3))
                continue;
            const int channel = (status & 0x0F) + 1;
            const int number = event.data[1];
            const int value = kind == 1 ? event.data[2] : 0;

            const int target = learnTarget.load();
            if (target == 1 || target == 2)
            {
                setMap(target - 1, kind, number, channel);
                learnTarget.store(0);
                version.fetch_add(1);
                continue;
            }
            if (matches(maps[kBypass], kind, number, channel))
            {
                outcome.bypassed = kind == 2 ? !outcome.bypassed : value < 64;
                ++outcome.matches;
            }
            if (matches(maps[kAB], kind, number, channel))
            {
                outcome.slot = kind == 2 ? (outcome.slot == 0 ? 1 : 0) : (value >= 64 ? 1 : 0);
                ++outcome.matches;
            }
        }
        return outcome;
    }

private:
    static int clampIndex(int index) noexcept { return index > 0 ? 1 : 0; }

    static bool matches(const MidiMap& map, int kind, int number, int channel) noexcept
    {
        const int type = map.type.load();
        const int wanted = map.channel.load();
        return type != 0 && type == kind && (wanted == 0 || wanted == channel) && map.number.load() == number;
    }
};

} // namespace tolvane::pedal
