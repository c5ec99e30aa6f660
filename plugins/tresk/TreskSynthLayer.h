#pragma once

#include "dsp/Random.h"
#include "plugins/tresk/TreskTracker.h"

#include <array>
#include <cstdint>

/** The synthetic voices that sing for an animal whose recording is missing: a pitched vocal source through
    four formant filters, shaped per animal by a gesture that follows the playing. No JUCE. */
namespace tolvane::tresksynth
{

class TreskSynthLayer
{
public:
    /** Columns of a model row. */
    enum Column
    {
        f0,
        range,
        qFactor,
        formant1,
        formant2,
        formant3,
        formant4,
        gain1,
        gain2,
        gain3,
        gain4,
        longest,
        releaseTimeColumn,
        columns
    };

    // clang-format off
    /** One model per animal slot: base fundamental (Hz), pitch range (semitones), formant Q, four formant
        frequencies (Hz) and gains, the longest a note may sound and the time to silence after the release (s). */
    static constexpr float kModels[8][columns] = {
        {240.0f, 5.0f, 8.0f,  700.0f, 1400.0f, 2600.0f, 3400.0f, 1.0f, 0.8f,  0.55f, 0.3f,  1.3f, 0.35f}, // goat
        {95.0f,  4.0f, 5.0f,  280.0f, 580.0f,  1050.0f, 1900.0f, 1.0f, 0.9f,  0.5f,  0.25f, 3.0f, 0.7f},  // horse
        {330.0f, 7.0f, 9.0f,  560.0f, 1200.0f, 2400.0f, 3200.0f, 1.0f, 0.8f,  0.45f, 0.22f, 0.5f, 0.2f},  // dog
        {115.0f, 4.0f, 6.5f,  330.0f, 720.0f,  1900.0f, 2800.0f, 1.0f, 0.75f, 0.3f,  0.15f, 2.4f, 0.8f},  // cow
        {300.0f, 5.0f, 7.0f,  270.0f, 1100.0f, 2300.0f, 3300.0f, 1.0f, 0.65f, 0.5f,  0.25f, 6.0f, 0.3f},  // pig
        {260.0f, 5.0f, 10.0f, 620.0f, 1900.0f, 2750.0f, 3500.0f, 1.0f, 0.95f, 0.55f, 0.3f,  6.0f, 0.25f}, // cat
        {420.0f, 6.0f, 6.0f,  900.0f, 1500.0f, 2500.0f, 3400.0f, 1.0f, 0.85f, 0.55f, 0.3f,  3.0f, 0.3f},  // crow
        {330.0f, 4.0f, 8.0f,  600.0f, 2100.0f, 3000.0f, 3600.0f, 1.0f, 0.85f, 0.5f,  0.25f, 6.0f, 0.6f},  // donkey
    };
    // clang-format on

    /** The smoothed source values, current and target, in this order. */
    enum Source
    {
        fundamental,
        voicedGain,
        noiseGain,
        pulseMix,
        jitterDepth,
        doublingDepth,
        damping,
        sources
    };

    void prepare(double sampleRate) noexcept;

    /** Renders n samples of the call for the mono input (inL + inR) / 2 into `out` (audio thread, no
        allocation). `model`, `character` and `size` are read as they are. */
    void render(const float* inL, const float* inR, float* out, int n) noexcept;

    int model = 0;
    float character = 0.5f, size = 0.5f;

    double sampleRate = 48000.0;
    float invSampleRate = 1.0f / 48000.0f;
    tolvane::tresk::PitchTracker tracker;
    float releaseTime = 0.0f;
    float gestureTime = 1.0e9f;
    float segmentTime = 0.0f;
    bool segmentToggle = true;
    float strength = 0.0f;
    float phase = 0.0f, jitter = 1.0f, periodGain = 1.0f;
    bool periodToggle = false;
    float lfoPhase = 0.0f;
    float trillPhase = 0.0f, trillRate = 30.0f;
    std::array<float, sources> current{}, target{};
    std::array<float, 4> formantFreq{}, formantFreqTarget{};
    std::array<float, 4> formantGain{}, formantGainTarget{};
    std::array<float, 4> smoothCoefs{};
    std::array<float, 8> filterStates{};
    float noiseState = 0.0f;
    float noiseAntiDenormal = 1.0e-18f;
    std::uint32_t seed = 38177486u;
    int controlCountdown = 0;

    /** The generator's next value in -1..1. */
    float draw() noexcept
    {
        seed = tolvane::dsp::lcg32(seed);
        return tolvane::dsp::top24(seed) * 2.0f - 1.0f;
    }

private:
    void controlTick() noexcept;
    float sample(float x) noexcept;
};

} // namespace tolvane::tresksynth
