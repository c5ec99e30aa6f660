#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/sodrin/SodrinEngine.h"
#include "plugins/sodrin/SodrinParams.h"

#include "neural/ir/CrossfadingConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace sodrin
{

/** The Sodrin drive pedal's processor: the single-effect shell around `SodrinEngine`, plus the player's own
    cabinet (an impulse response convolved after the engine).

    Per block (audio thread, no lock, no allocation): the parameters are read once into the engine's record,
    which the shell hands to the engine (its coefficients follow); the engine renders; with "cab" on "IR" and a
    response in use, the convolver runs in place over the first one or two channels and the result is multiplied
    by 1.995 (the make-up for the normalisation of the response to 0.125 of unit energy).

    The user impulse response. `irPath` (guarded by `irPathLock`) names the file; `irLoaded` says whether that
    file was decoded and handed to the convolver; `irProblem` is a short sentence for the face when the file
    could not be used (message thread only). The file is decoded here on the message thread, opened through the
    shell's checked reader of a player's audio files (WAV, AIFF and the other kinds it knows, judged from the
    header before a sample is read; the first two channels; at most 10 s), trimmed of its leading and trailing
    samples below -80 dB, resampled to the session's rate, scaled so its louder channel has an energy of 0.125²
    and partitioned for the zero-latency convolver, all still on the message thread; the audio thread takes the
    finished response at its next block and fades over to it in 50 ms. Until the new response is taken and the
    fade has passed, the engine plays the "Brit 4x12" filters (the convolver runs unheard on a copy), so a first
    load never lets the raw amp through. A file that is missing, cannot be decoded, holds no sound or broken
    samples, or is too long, leaves `irLoaded` false and "IR" plays "Brit 4x12"; its path is kept so the state
    still names it. */
class SodrinAudioProcessor final : public tolvane::pedal::PedalShell<SodrinEngine>
{
public:
    SodrinAudioProcessor();
    ~SodrinAudioProcessor() override;

    /** Hands the file named by `irPath` to the convolver for the current rate and block size and sets
        `irLoaded` and `irProblem`. Message thread. */
    void reloadIRForCurrentSpec();

    /** The face's chooser: decodes `file` first; only when that works does it become `irPath` and the response
        in use. Returns empty text on success, else the reason, and then nothing changed. Message thread. */
    juce::String tryLoadIR(const juce::File& file);

    /** True when the last block's output went through the user impulse response (false while "IR" still plays
        the built-in filters until a new response is in). Audio thread, or any thread while no block runs. */
    bool userCabinetHeard() const noexcept { return irActive; }

    /** `irPath`, read under its lock. */
    juce::String currentIrPath() const;

    /** The convolver of the user impulse response (zero latency, stereo, a fade between responses). */
    neural::ir::CrossfadingConvolver convolution;
    /** Guards `irPath`. */
    mutable std::mutex irPathLock;
    /** Full path of the user impulse response; empty when none was chosen. */
    juce::String irPath;
    /** The file named by `irPath` was decoded and handed to the convolver. Read by the audio thread. */
    std::atomic<bool> irLoaded{false};
    /** Why the file named by `irPath` is not in use (empty when it is, or when no file is chosen or the file is
        gone). Message thread. */
    juce::String irProblem;

    /** The make-up gain after the convolver. */
    static constexpr float kIrMakeUp = 1.995f;
    /** Longest response accepted, in seconds: decoding runs on the message thread. */
    static constexpr double kIrMaxSeconds = 10.0;

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(SodrinEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    /** A decoded response, or the reason there is none. */
    struct DecodedIR
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        juce::String problem;
        bool missing = false;
    };
    static DecodedIR decode(const juce::File& file);
    /** Resamples, normalises and partitions a decoded response for the prepared rate and channels and offers it
        to the convolver (before the first prepare only `irLoaded` is set: preparing loads the file again). */
    void install(DecodedIR&& decoded);

    // Message thread: the rate and block the convolver was prepared for (0 before the first prepare).
    double preparedRate = 0.0;
    int preparedBlock = 0;
    int preparedChannels = 0;

    bool irActive = false; // this block: the convolver's output is heard
    bool irShadow = false; // this block: the convolver runs on a copy, unheard, until the response is in
    juce::AudioBuffer<float> irShadowBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SodrinAudioProcessor)
};

} // namespace sodrin
