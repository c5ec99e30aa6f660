#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/quasmel/QuasmelEngine.h"
#include "plugins/quasmel/QuasmelParams.h"

#include <atomic>

namespace quasmel
{

/** The burning multi-tap delay's processor: the single-effect shell around `QuasmelEngine`, the dry signal
    copied on while bypassed, a mono output taken from the engine's left side.

    Per block (audio thread, no lock, no allocation): the knobs, the choices and the tempo go into the engine's
    fields. The tempo is the host's when its play head gives one strictly between 20 and 300 BPM, else the
    "tempo" parameter (the tapped one; the stand-alone program has no host tempo). After the engine the wet
    level, cycle position, duck gain, cycle flash and the tempo in use are published for the face, as relaxed
    atomics. Saved state: the bare parameter tree. */
class QuasmelAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    QuasmelAudioProcessor();
    ~QuasmelAudioProcessor() override;

    /** Values for the face (any thread). */
    float meter() const noexcept { return publishedMeter.load(std::memory_order_relaxed); }
    float pass() const noexcept { return publishedPass.load(std::memory_order_relaxed); }
    float duckGain() const noexcept { return publishedDuck.load(std::memory_order_relaxed); }
    float flash() const noexcept { return publishedFlash.load(std::memory_order_relaxed); }
    float tempoInUse() const noexcept { return publishedTempo.load(std::memory_order_relaxed); }
    bool hostTempo() const noexcept { return publishedHostTempo.load(std::memory_order_relaxed); }

    QuasmelEngine engine;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    void onBypassedBlock() noexcept override;

private:
    std::atomic<float> publishedMeter{0.0f}, publishedPass{0.0f}, publishedDuck{1.0f}, publishedFlash{0.0f};
    std::atomic<float> publishedTempo{100.0f};
    std::atomic<bool> publishedHostTempo{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuasmelAudioProcessor)
};

} // namespace quasmel
