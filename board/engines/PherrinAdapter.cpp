#include "board/engines/PherrinAdapter.h"

#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorrel_engines
{
using namespace tolvane::dsp;

PherrinAdapter::PherrinAdapter()
{
    prepare(48000.0, 512);
}

PherrinAdapter::PherrinAdapter(float drive, float tone, float level)
{
    set(drive, tone, level);
    prepare(48000.0, 512);
}

float PherrinAdapter::levelFor(float level) noexcept
{
    const float r = level / 0.7f;
    return 0.31785318f * r * r * r;
}

PherrinAdapter::Targets PherrinAdapter::targets() noexcept
{
    auto& e = engine;
    if (e.drive != e.trimDrive)
    {
        e.trim = dbToGain(lookupTrimDb(tolvane::pherrin::kDriveTrimDb, e.drive));
        e.trimDrive = e.drive;
    }
    return {1.2f * std::pow(40.0f, e.drive), 70.0f + 110.0f * e.drive,
            lowPassCoefficient(1500.0 + 4500.0 * (double)e.toneKnob, e.sampleRate), e.trim / (0.9f * e.drive + 0.7f),
            levelFor(e.level)};
}

void PherrinAdapter::prepare(double sampleRate, int)
{
    auto& e = engine;
    e.sampleRate = usableRate(sampleRate);
    e.drive = knob(e.drive);
    e.toneKnob = knob(e.toneKnob);
    e.level = knob(e.level);

    e.smoothing = smoothingCoefficient(0.008, e.sampleRate);
    e.dcPole = dcBlockerPole(18.0, e.sampleRate);
    e.attack = smoothingCoefficient(0.005, e.sampleRate);
    e.release = smoothingCoefficient(0.14, e.sampleRate);

    e.trimDrive = -1.0f;
    const auto t = targets();
    e.preGain = t.preGain;
    e.highPassHz = t.highPassHz;
    e.toneCoefficient = t.toneCoefficient;
    e.outputTrim = t.outputTrim;
    e.smoothedLevel = t.level;

    e.left = {};
    e.right = {};
    e.highPassCoefficient = dcBlockerPole(e.highPassHz, e.sampleRate);
    e.toneCoefficientInUse = e.toneCoefficient;
}

void PherrinAdapter::reset() noexcept
{
    auto& e = engine;
    e.left = {};
    e.right = {};
    e.highPassCoefficient = dcBlockerPole(e.highPassHz, e.sampleRate);
    e.toneCoefficientInUse = e.toneCoefficient;
}

void PherrinAdapter::set(float drive, float tone, float level) noexcept
{
    engine.drive = knob(drive);
    engine.toneKnob = knob(tone);
    engine.level = knob(level);
}

void PherrinAdapter::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    auto& e = engine;
    // The targets depend on the knobs only, which change between blocks: computed once, they are the same values
    // a per-sample evaluation would give.
    const auto t = targets();
    const float c = e.smoothing;
    const double radiansPerHz = -2.0 * std::numbers::pi / e.sampleRate;
    tolvane::pherrin::PherrinEngine::Pass pass;
    for (int start = 0; start < n; start += kPass)
    {
        const int count = std::min(kPass, n - start);
        // The smoothers glide on local copies. Once the high-pass frequency has come to rest its pole stays what it
        // was: the same exp of the same argument is not worked out again.
        float preGain = e.preGain, highPassHz = e.highPassHz, tone = e.toneCoefficient, trim = e.outputTrim;
        float level = e.smoothedLevel, pole = e.highPassCoefficient;
        float poleFor = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < count; ++i)
        {
            tolvane::dsp::glide(preGain, t.preGain, c);
            tolvane::dsp::glide(highPassHz, t.highPassHz, c);
            tolvane::dsp::glide(tone, t.toneCoefficient, c);
            tolvane::dsp::glide(trim, t.outputTrim, c);
            tolvane::dsp::glide(level, t.level, c);
            if (!(highPassHz == poleFor))
            {
                pole = (float)std::exp(radiansPerHz * (double)highPassHz);
                poleFor = highPassHz;
            }
            pass.preGain[i] = preGain;
            pass.highPassCoefficient[i] = pole;
            pass.toneCoefficient[i] = tone;
            pass.outputTrim[i] = trim;
            pass.level[i] = level;
        }
        e.preGain = preGain;
        e.highPassHz = highPassHz;
        e.toneCoefficient = e.toneCoefficientInUse = tone;
        e.outputTrim = trim;
        e.smoothedLevel = level;
        e.highPassCoefficient = pole;
        e.run(inL + start, inR + start, outL + start, outR + start, count, pass);
    }
}

} // namespace quorrel_engines
