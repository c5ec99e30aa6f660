#pragma once

#include "plugins/crovant/CrovantEngine.h"
#include "plugins/crovant/CrovantParams.h"

#include <algorithm>
#include <cmath>

#include <array>
#include <atomic>
#include <cstdint>

/** What each of the processor's two slots keeps: written field by field on the message thread and read on the
    audio thread, so every field is an atomic of its own (a reader may see an old and a new field mixed for one
    block, never a torn value). No JUCE. */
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

    /** Writes parameter `p` (one of `kSlotParams`) at `value`, in its own units: a ratio rounded and clamped
        to its four choices, auto make-up on above 0.5. */
    void enter(Param p, float value) noexcept
    {
        if (auto* field = knobField(*this, p))
            field->store(value);
        else if (p == Param::ratio)
            ratio.store(std::clamp(static_cast<int>(std::lround(value)), 0, 3));
        else
            autoMakeup.store(value > 0.5f);
    }

    /** Parameter `p`'s value (one of `kSlotParams`), in its own units. */
    float value(Param p) const noexcept
    {
        if (const auto* field = knobField(*this, p))
            return field->load();
        if (p == Param::ratio)
            return static_cast<float>(ratio.load());
        return autoMakeup.load() ? 1.0f : 0.0f;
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

private:
    /** The field of knob `p`; none for the ratio and auto make-up. */
    template <typename Self>
    static auto knobField(Self& slot, Param p) noexcept -> decltype(&slot.sustain)
    {
        switch (p)
        {
        case Param::sustain:
            return &slot.sustain;
        case Param::attack:
            return &slot.attack;
        case Param::release:
            return &slot.release;
        case Param::blend:
            return &slot.blend;
        case Param::tone:
            return &slot.tone;
        case Param::level:
            return &slot.level;
        default:
            return nullptr;
        }
    }
};

} // namespace crovant
