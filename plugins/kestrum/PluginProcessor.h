#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "pedal/state/StateMigrations.h"
#include "plugins/kestrum/KestrumEngine.h"
#include "plugins/kestrum/KestrumParams.h"

#include <array>
#include <atomic>

namespace kestrum
{

/** The memory player's processor: the single-effect shell around `KestrumEngine`, the dry signal copied on while
    bypassed (and nothing recorded then), a mono output taken from the engine's left side.

    Per block (audio thread, no lock, no allocation): `pushParams` with the tempo, the host's when its play head
    gives one strictly between 20 and 300 BPM, else the "tempo" parameter (tapped in the stand-alone program).
    After the engine the fragment flash, the reach's share of the memory and the eight playheads are published
    for the face as relaxed atomics.

    Saved state: the parameter tree with Ombrek's mix-law marker; an unmarked state has its "mix" halved once. */
class KestrumAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    static constexpr int kVoices = KestrumEngine::kVoices;

    KestrumAudioProcessor();
    ~KestrumAudioProcessor() override;

    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    /** Copies the parameters into the engine's record, with `bpm` as its tempo. */
    void pushParams(double bpm) noexcept;

    /** Values for the face (any thread). */
    float flash() const noexcept { return publishedFlash.load(std::memory_order_relaxed); }
    float reachFill() const noexcept { return publishedReach.load(std::memory_order_relaxed); }
    float tempoInUse() const noexcept { return publishedBpm.load(std::memory_order_relaxed); }
    bool hostTempo() const noexcept { return publishedHostTempo.load(std::memory_order_relaxed); }
    /** A voice's distance behind the recording as a share of the memory; -1 while idle or bypassed. */
    float playhead(int voice) const noexcept
    {
        return publishedHeads[static_cast<std::size_t>(voice)].load(std::memory_order_relaxed);
    }

    KestrumEngine engine;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    void onBypassedBlock() noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    void publishIdle() noexcept;

    std::atomic<float> publishedFlash{0.0f}, publishedReach{0.0f}, publishedBpm{100.0f};
    std::atomic<bool> publishedHostTempo{false};
    std::array<std::atomic<float>, kVoices> publishedHeads{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KestrumAudioProcessor)
};

} // namespace kestrum
