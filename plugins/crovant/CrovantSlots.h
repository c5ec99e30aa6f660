#pragma once

#include "plugins/crovant/CrovantEngine.h"

#include <array>
#include <atomic>
#include <cstdint>

/** What the processor keeps besides its parameters: the two slots' settings and the two MIDI switches. Both are
    written field by field on the message thread and read on the audio thread, so every field is an atomic of
    its own (a reader may see an old and a new field mixed for one block, never a torn value). No JUCE. */
namespace crovant
{

/** One slot's setting: the eight fields of `Setting`, each atomic. */
struct Slot
{
    std::atomic<float> sustain{0.35f}, attack{0.55f}, release{0.45f}, blend{1.0f}, tone{0.5f}, level{0.5f};
    std::atomic<int> ratio{1};
    std::atomic<bool> autoMakeup{true};

    Setting load() const noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        return {sustain.load(relaxed), attack.load(relaxed), release.load(relaxed), blend.load(relaxed),
                tone.load(relaxed),    level.load(relaxed),  ratio.load(relaxed),   autoMakeup.load(relaxed)};
    }

    void store(const Setting& s) noexcept
    {
        sustain.store(s.sustain);
        attack.store(s.attack);
        release.store(s.release);
        blend.store(s.blend);
        tone.store(s.tone);
        level.store(s.level);
        ratio.store(s.ratio);
        autoMakeup.store(s.autoMakeup);
    }
};

/** One learned MIDI mapping: type 0 none, 1 control change, 2 program change; the controller or program number
    as received (-1 when unset); channel 1..16, or 0 for any. */
struct MidiMap
{
    int type = 0;
    int number = -1;
    int channel = 0;

    bool operator==(const MidiMap&) const = default;
};

/** Two foot switches worked by MIDI: switch 0 bypasses the pedal, switch 1 chooses slot A or B. Each answers to
    one learned mapping; while a switch is armed for learning, the next control or program change becomes its
    mapping and does nothing else.

    `handle` runs on the audio thread; the face arms, disarms and clears mappings on the message thread. Every
    field is atomic; `version` counts changes to the mappings and the arming, so the face can tell when to
    redraw. */
class MidiSwitches
{
public:
    static constexpr int kBypass = 0;
    static constexpr int kSlot = 1;

    struct AtomicMap
    {
        std::atomic<int> type{0}, number{-1}, channel{0};

        MidiMap load() const noexcept { return {type.load(), number.load(), channel.load()}; }
        void store(const MidiMap& m) noexcept
        {
            type.store(m.type);
            number.store(m.number);
            channel.store(m.channel);
        }
    };

    std::array<AtomicMap, 2> maps;
    /** 0 none; 1 + the switch being learned. */
    std::atomic<int> learnTarget{0};
    std::atomic<int> version{0};

    /** What one message did. */
    struct Outcome
    {
        bool learned = false;
        bool changed = false; ///< bypass or slot was set (even to the same value)
    };

    /** One short message (`status`, `data1`, `data2`); only control changes (0xB0..0xBF) and program changes
        (0xC0..0xCF) are looked at. A control change on the bypass mapping bypasses below 64 and engages from
        64; on the slot mapping it picks B from 64 and A below. A program change toggles. */
    Outcome handle(int status, int data1, int data2, bool& bypassed, int& slot) noexcept
    {
        Outcome outcome;
        const int kind = status & 0xF0;
        if (kind != 0xB0 && kind != 0xC0)
            return outcome;
        const int type = kind == 0xB0 ? 1 : 2;
        const int channel = (status & 0x0F) + 1;

        const int target = learnTarget.load();
        if (target > 0 && target <= 2)
        {
            maps[static_cast<std::size_t>(target - 1)].store({type, data1, channel});
            learnTarget.store(0);
            version.fetch_add(1);
            outcome.learned = true;
            return outcome;
        }

        for (int which = 0; which < 2; ++which)
        {
            const MidiMap map = maps[static_cast<std::size_t>(which)].load();
            if (map.type == 0 || map.type != type || map.number != data1 ||
                (map.channel != 0 && map.channel != channel))
                continue;
            outcome.changed = true;
            if (which == kBypass)
                bypassed = type == 2 ? !bypassed : data2 < 64;
            else
                slot = type == 2 ? (slot != 0 ? 0 : 1) : (data2 >= 64 ? 1 : 0);
        }
        return outcome;
    }

    /** Arms switch `which` for learning, or disarms it when it is armed; counts the change. */
    void toggleLearning(int which) noexcept
    {
        learnTarget.store(learnTarget.load() == which + 1 ? 0 : which + 1);
        version.fetch_add(1);
    }

    /** Forgets switch `which`'s mapping; counts the change. */
    void clear(int which) noexcept
    {
        maps[static_cast<std::size_t>(which)].store({});
        version.fetch_add(1);
    }
};

} // namespace crovant
