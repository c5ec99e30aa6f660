#pragma once

#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorrel_engines
{

/** One pedal of the board behind the interface the board drives it through.

    Threads: `prepare` runs on the message thread while the audio callback is stopped and may allocate (delay
    lines). `reset`, `set` and `process` run on the audio thread: no allocation, no lock, no exception. */
class EngineAdapter
{
public:
    virtual ~EngineAdapter() = default;

    /** Prepares for `sampleRate` (a rate at or below 0 is taken as 48000) and blocks of at most `maxBlock`. */
    virtual void prepare(double sampleRate, int maxBlock) = 0;

    /** Clears the running audio state (filters, envelopes, delay lines) without allocating. */
    virtual void reset() noexcept = 0;

    /** The pedal's three knob values in label order; each is limited to 0..1 (not finite counts as 0). */
    virtual void set(float k1, float k2, float k3) noexcept = 0;

    /** Renders `n` samples of both channels; the outputs may be the inputs. */
    virtual void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept = 0;

    /** Warms the stage up after `prepare` and `reset`: sets the knobs and runs 250 ms of silence through it in
        pieces of at most `blockSize` samples, discarding the output, so filters and smoothers start at rest on
        the knob values. A rate at or below 0 counts as 48000. Allocates: the preparing thread only. */
    void settle(double sampleRate, int blockSize, float k1, float k2, float k3)
    {
        set(k1, k2, k3);
        const int chunk = std::max(1, blockSize);
        std::vector<float> in(static_cast<std::size_t>(chunk), 0.0f), outL(in), outR(in);
        const double rate = tolvane::dsp::usableRate(sampleRate);
        const auto total = static_cast<std::int64_t>(std::ceil(rate * 0.25));
        for (std::int64_t done = 0; done < total; done += chunk)
        {
            const int length = static_cast<int>(std::min<std::int64_t>(chunk, total - done));
            process(in.data(), in.data(), outL.data(), outR.data(), length);
        }
    }
};

static_assert(tolvane::dsp::StereoEngine<EngineAdapter>);

/** A stage that holds one pedal engine by value and forwards the four operations to it. */
template <tolvane::dsp::StereoEngine Engine>
class GenericAdapter final : public EngineAdapter
{
public:
    GenericAdapter() = default;

    /** A stage at 48000 Hz with the given knob values, ready to run. */
    GenericAdapter(float k1, float k2, float k3)
    {
        engine.set(k1, k2, k3);
        engine.prepare(48000.0, 512);
        engine.reset();
    }

    void prepare(double sampleRate, int maxBlock) override { engine.prepare(sampleRate, maxBlock); }
    void reset() noexcept override { engine.reset(); }
    void set(float k1, float k2, float k3) noexcept override { engine.set(k1, k2, k3); }
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override
    {
        engine.process(inL, inR, outL, outR, n);
    }

    /** The engine itself (tests and the measuring tool look inside). */
    Engine engine;
};

} // namespace quorrel_engines
