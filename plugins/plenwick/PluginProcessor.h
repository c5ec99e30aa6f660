#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/plenwick/PlenwickEngine.h"
#include "plugins/plenwick/PlenwickParams.h"
#include "plugins/plenwick/PlenwickSampleBank.h"

#include <array>
#include <optional>
#include <vector>

namespace plenwick
{

/** The roar sample as the saved state carries it: 16-bit little-endian samples (x 32767, rounded, clamped),
    a zlib stream at level 9, written as JUCE's MemoryBlock base64 text ("<bytes>.<characters>"). */
juce::String encodeRoarState(const std::vector<float>& samples);

/** The samples of an encoded roar state (s / 32767 each), at most `kRoarStateBytes` of them inflated; nothing
    for text that is not JUCE base64, claims more bytes than it could hold, or is not a zlib stream. */
std::optional<std::vector<float>> decodeRoarState(const juce::String& text);

/** The most a restored roar sample inflates to: six seconds at 24 kHz in 16 bits, what the processor keeps. */
inline constexpr int kRoarStateBytes = 288000;

/** Plenwick's processor: the single-effect shell around the crowd engine, fed by the shared sample bank, with
    the player's roar sample kept in the saved state. The engine handles "bypass" itself (dry plus its tails).

    The roar sample lives in two buffers: the engine plays the active one; a new sample is made in the other on
    the message thread and the two are swapped while processing is suspended. Its name is message-thread data
    (the face reads it there). The saved state's root carries "roarSample" and "roarName" while a sample is held.

    Per block (audio thread): the knobs and the bypass go into the engine's record, which the shell hands over
    before the engine renders; the engine publishes its readings as it renders.

    Threads: `adoptRoarBuffer`, `clearRoarSample` and the state run on the message thread; the block on the
    audio thread allocates nothing and takes no lock. */
class PlenwickAudioProcessor final : public tolvane::pedal::PedalShell<tolvane::plenwick::PlenwickEngine>
{
public:
    /** The crowd's fame, crowd and boo levels and the encore's energy, as the face shows them. */
    using Readings = tolvane::plenwick::PlenwickEngine::Readings;

    PlenwickAudioProcessor();
    ~PlenwickAudioProcessor() override;

    /** Makes `samples` the roar sample (its first six seconds at 24 kHz, peak 0.891, non-finite samples as 0)
        named `name`, and stores it in the state; a recording that leaves fewer than 9 samples clears it. */
    void adoptRoarBuffer(const float* samples, int numSamples, double sampleRate, const juce::String& name);
    /** Drops the roar sample and its state. */
    void clearRoarSample();

    /** Whether a roar sample is held (the active buffer has 9 samples or more). */
    bool hasRoarSample() const noexcept { return roarBuffers[static_cast<size_t>(activeRoar)].size() >= 9; }
    /** The roar sample the engine plays (24 kHz), and its name (empty when none). */
    const std::vector<float>& roarSample() const noexcept { return roarBuffers[static_cast<size_t>(activeRoar)]; }
    const juce::String& roarName() const noexcept { return roarLabel; }

    /** What the face shows, written by the engine on the audio thread. */
    const Readings& readings() const noexcept { return engine().readings; }
    /** The same readings, writable: for face tests that stage a crowd without playing to one. */
    Readings& readingsForFaceTests() noexcept { return mutableEngine().readings; }

protected:
    void readParams(tolvane::plenwick::PlenwickEngine::Params& p) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    /** Points the engine at the active roar buffer, with processing suspended. */
    void swapRoar(int active, const juce::String& name);
    void restoreRoar(const juce::XmlElement& root);

    juce::SharedResourcePointer<PlenwickSampleBank> bank;
    std::array<std::vector<float>, 2> roarBuffers;
    int activeRoar = 0;
    juce::String roarLabel;
    juce::String roarState; ///< the encoded sample the saved state carries; empty when none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlenwickAudioProcessor)
};

} // namespace plenwick
