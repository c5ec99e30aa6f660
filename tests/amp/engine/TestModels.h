#pragma once

// Small models and signal helpers for the engine tests; the neural models live elsewhere.

#include "amp/engine/core/KnobBank.h"
#include "amp/engine/core/Model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace vantrel::test
{

/** Counts models made and destroyed, across threads. */
struct Lifetimes
{
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
};

/** Base of the test models: an information record, and an optional count of lives. */
class CountedModel : public Model
{
public:
    CountedModel(const char* format, Lifetimes* lifetimes) : life(lifetimes)
    {
        record.format = format;
        if (life != nullptr)
            life->made.fetch_add(1);
    }

    ~CountedModel() override
    {
        if (life != nullptr)
            life->destroyed.fetch_add(1);
    }

    const ModelInfo& info() const noexcept override { return record; }

    Lifetimes* life;
    ModelInfo record;
};

/** A model that multiplies by a fixed gain, with an optional stored loudness, and records its calls. */
class GainModel : public CountedModel
{
public:
    explicit GainModel(float gainToApply,
                       std::optional<double> loudnessDb = std::nullopt,
                       Lifetimes* lifetimes = nullptr)
        : CountedModel("NAM", lifetimes), gain(gainToApply)
    {
        record.name = "gain.nam";
        if (loudnessDb)
        {
            record.hasLoudness = true;
            record.loudnessDb = *loudnessDb;
        }
    }

    ~GainModel() override
    {
        // Poisoned so that a block played through a destroyed model shows up as NaN output.
        gain = std::numeric_limits<float>::quiet_NaN();
    }

    void reset(double sampleRate, int maxBlockSize) override
    {
        record.sampleRate = sampleRate;
        ++resets;
        preparedBlock = std::max(1, maxBlockSize);
    }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        if (numSamples <= 0)
            return;
        ++calls;
        samples += numSamples;
        largestBlock = std::max(largestBlock, numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[i] = in[i] * gain;
    }

    float gain;
    int resets = 0;
    int preparedBlock = 0;
    int calls = 0;
    std::int64_t samples = 0;
    int largestBlock = 0;
};

/** A model that delays by a fixed number of samples (a stand-in for a model with latency). */
class DelayModel : public CountedModel
{
public:
    explicit DelayModel(int delaySamples, Lifetimes* lifetimes = nullptr)
        : CountedModel("IR", lifetimes), delay(delaySamples)
    {
    }

    void reset(double sampleRate, int) override
    {
        record.sampleRate = sampleRate;
        line.assign(static_cast<std::size_t>(delay) + 1, 0.0f);
        write = 0;
    }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        const int size = static_cast<int>(line.size());
        for (int i = 0; i < numSamples; ++i)
        {
            line[write] = in[i];
            out[i] = line[(write + 1) % size];
            write = (write + 1) % size;
        }
    }

    int latencySamples() const noexcept override { return delay; }

    int delay;
    std::vector<float> line;
    int write = 0;
};

/** A model that plays tanh(drive x): a stand-in for an amp whose tone depends on how hard it is driven. */
class TanhModel : public CountedModel
{
public:
    explicit TanhModel(float driveToUse, Lifetimes* lifetimes = nullptr)
        : CountedModel("NAM", lifetimes), drive(driveToUse)
    {
    }

    void reset(double sampleRate, int) override { record.sampleRate = sampleRate; }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = std::tanh(drive * in[i]);
    }

    float drive;
};

/** A knob capture stand-in: its gain follows the first knob through a `KnobBank`. */
class KnobModel : public CountedModel
{
public:
    KnobModel(std::vector<KnobSpec> specs, bool bipolar, Lifetimes* lifetimes = nullptr)
        : CountedModel("Parametric NAM", lifetimes)
    {
        record.knobs = std::move(specs);
        bank.initialise(record.knobs, bipolar);
    }

    void reset(double sampleRate, int) override
    {
        record.sampleRate = sampleRate;
        bank.prepare(sampleRate);
    }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        seenGeneration = bank.generation.load();
        for (int i = 0; i < numSamples; ++i)
        {
            bank.smooth();
            out[i] = in[i] * (bank.count > 0 ? 1.0f + bank.current[0] : 1.0f);
        }
    }

    void setKnob(int index, float value, bool snap) noexcept override { bank.set(index, value, snap); }

    KnobBank bank;
    std::int32_t seenGeneration = 0;
};

/** A sine of `length` samples. */
inline std::vector<float> sine(int length, double hz, float amplitude, double sampleRate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / sampleRate));
    return x;
}

/** Uniform noise in -amplitude..amplitude from a fixed seed. */
inline std::vector<float> noise(int length, float amplitude, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(static_cast<std::size_t>(length));
    for (float& v : x)
        v = dist(random);
    return x;
}

/** Root mean square of x[from, to). */
inline double rms(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / std::max(1, to - from));
}

inline double toDb(double ratio)
{
    return 20.0 * std::log10(ratio);
}

} // namespace vantrel::test
