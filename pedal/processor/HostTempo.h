#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

namespace tolvane::pedal
{

/** The host's tempo, when it reports one a tempo-synced pedal can trust: only strictly inside 20..300 BPM, so a
    stopped or confused host (0, NaN, a runaway figure) leaves the pedal on its own Tempo knob instead of
    stretching its cycles to nothing or to minutes. Audio thread; `head` may be null. */
[[nodiscard]] inline std::optional<double> trustedHostBpm(juce::AudioPlayHead* head)
{
    if (head != nullptr)
        if (const auto info = head->getPosition())
            if (const auto bpm = info->getBpm(); bpm && *bpm > 20.0 && *bpm < 300.0)
                return *bpm;
    return std::nullopt;
}

/** What a tempo-synced pedal's face shows of its tempo: the tempo the last block played and whether the host gave
    it. Written on the audio thread, read anywhere (relaxed). */
struct TempoReadings
{
    std::atomic<float> tempo{100.0f};
    std::atomic<bool> hostTempo{false};
};

} // namespace tolvane::pedal
