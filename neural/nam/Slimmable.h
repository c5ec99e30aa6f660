#pragma once

#include "neural/nam/Dsp.h"
#include "neural/nam/WaveNetConfig.h"

#include <memory>
#include <utility>
#include <vector>

namespace neural::nam
{

/** A network that can run smaller (cheaper, less exact) forms of itself, chosen by a size from 0 to 1. */
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;

    /** Chooses the form for `size` (clamped to 0..1; 1 is the full network). Takes effect at once for what is
        processed next; call Dsp::reset() afterwards so the new form starts settled. Not for the audio thread:
        it may allocate. */
    virtual void setSlimmableSize (double size) = 0;

    /** The sizes at which the choice changes, ascending: sizes up to and including a breakpoint pick the form
        below it. */
    virtual std::vector<double> slimmableSizeBreakpoints() const = 0;
};

/** Several complete networks with the size up to which each one is played ("max_value"); the last one is active
    until a size is chosen. reset() prepares every submodel and prewarms the active one. */
class SlimmableContainer : public Dsp, public SlimmableModel
{
public:
    /** Submodels in file order with their max values; all must share input and output channel counts. */
    explicit SlimmableContainer (std::vector<std::pair<double, std::unique_ptr<Dsp>>> submodels);

    void setSlimmableSize (double size) override;
    std::vector<double> slimmableSizeBreakpoints() const override;

    bool supportsArbitrarySampleRate() const noexcept override;

    int activeIndex() const noexcept { return active; }
    int numSubmodels() const noexcept { return (int)models.size(); }

protected:
    void prepare (double rate, int maxBlock) override;
    void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;
    int prewarmFrames() const noexcept override;
    void prewarm() override;

private:
    std::vector<std::pair<double, std::unique_ptr<Dsp>>> models;
    int active = 0;
};

/** A WaveNet whose layer arrays may run on fewer channels (the first ones of each weight matrix): the size picks
    one of the allowed channel counts, evenly over 0..1. The full network is active until a size is chosen. */
class SlimmableWaveNet : public Dsp, public SlimmableModel
{
public:
    /** `weights` must hold exactly spec.weightCount() values. */
    SlimmableWaveNet (WaveNetSpec spec, std::vector<float> weights);
    ~SlimmableWaveNet() override;

    void setSlimmableSize (double size) override;
    std::vector<double> slimmableSizeBreakpoints() const override;

    /** The allowed-channel index in use. */
    int activeIndex() const noexcept { return index; }

protected:
    void prepare (double rate, int maxBlock) override;
    void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;
    // The active network settles itself when it is reset.
    int prewarmFrames() const noexcept override { return 0; }

private:
    WaveNetSpec full;
    std::vector<float> fullWeights;
    std::unique_ptr<Dsp> network;
    int index = 0, steps = 1;

    void build (int stepIndex);
};

} // namespace neural::nam
