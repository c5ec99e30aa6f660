#pragma once

#include "board/engines/EngineAdapter.h"
#include "board/engines/PherrinEngine.h"

namespace quorrel_engines
{

/** The overdrive stage (knobs DRIVE, TONE, LEVEL). It holds the engine and does the parameter handling itself:
    the targets follow the knobs and every smoothed parameter glides with an 8 ms smoother. */
class PherrinAdapter final : public EngineAdapter
{
public:
    PherrinAdapter();

    /** A stage at 48000 Hz with the given knob values, ready to run. */
    PherrinAdapter(float drive, float tone, float level);

    void prepare(double sampleRate, int maxBlock) override;
    void reset() noexcept override;
    void set(float drive, float tone, float level) noexcept override;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;

    /** The level the LEVEL knob asks for: 0.31785318 x (LEVEL / 0.7)^3. */
    static float levelFor(float level) noexcept;

    tolvane::pherrin::PherrinEngine engine;

private:
    struct Targets
    {
        float preGain, highPassHz, toneCoefficient, outputTrim, level;
    };
    Targets targets() noexcept;
};

static_assert(tolvane::dsp::StereoEngine<PherrinAdapter>);

} // namespace quorrel_engines
