#pragma once

#include "plugins/crovant/CrovantEngine.h"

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

} // namespace crovant
