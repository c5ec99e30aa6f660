#pragma once

#include "dsp/Engine.h"
#include "pedal/processor/HostTempo.h"
#include "pedal/processor/PedalProcessor.h"

namespace tolvane::pedal
{

/** The processor of a pedal whose sound is one engine: the shell owns the engine, prepares it, hands it the
    block's parameter record and runs it, so that a pedal writes only what is its own (how its record is filled,
    its extra state, its MIDI, the readings its face shows).

    Per block (audio thread): `readParams` fills the record from the block's values (`blockValue`,
    `blockIndex`); the engine receives it once (`setParams`) and renders each chunk; `afterRender` follows each
    chunk. The record lives here and keeps what a pedal's `readParams` leaves alone from one block to the next.

    Preparing (message thread, no block running): `preparing`, the engine's `prepare` at a usable rate (a rate that
    is not a positive finite number counts as 48 kHz) and `prepared`. The hooks see the rate the host gave.

    The engine is private. `engine()` shows it read-only, for the pedal's readings and for tests; a face reads the
    readings its processor publishes, never the engine. */
template <dsp::PedalEngine Engine>
class PedalShell : public PedalProcessor
{
public:
    using Params = typename Engine::Params;

    /** The engine, read-only. */
    const Engine& engine() const noexcept { return ownEngine; }

protected:
    using PedalProcessor::PedalProcessor;

    /** Fills the engine's record from this block's values (audio thread). */
    virtual void readParams(Params& record) noexcept = 0;
    /** Before the engine is prepared (message thread). */
    virtual void preparing(double sampleRate, int maxBlock) { juce::ignoreUnused(sampleRate, maxBlock); }
    /** After the engine is prepared (message thread): what the pedal prepares of its own. */
    virtual void prepared(double sampleRate, int maxBlock) { juce::ignoreUnused(sampleRate, maxBlock); }

    /** The engine, for the pedal's own hooks. */
    Engine& mutableEngine() noexcept { return ownEngine; }

    /** Fills the record from the parameters as they stand now and hands it to the engine: for an engine whose
        preparation starts its glides where the knobs are (call it from `preparing`). */
    void primeParams() noexcept
    {
        primingNow = true;
        readValuesNow();
        readBlockParams();
        primingNow = false;
    }

    /** The tempo a synced pedal plays this block: the host's when it reports one the pedal can trust, else
        `knobBpm`; written into `shown` for the face. While priming the knob's, and nothing is shown: a host's play
        head is asked only inside a block. */
    double blockTempo(double knobBpm, TempoReadings& shown) noexcept
    {
        if (primingNow)
            return knobBpm;
        const auto hostBpm = trustedHostBpm(getPlayHead());
        const double bpm = hostBpm.value_or(knobBpm);
        shown.tempo.store(static_cast<float>(bpm), std::memory_order_relaxed);
        shown.hostTempo.store(hostBpm.has_value(), std::memory_order_relaxed);
        return bpm;
    }

private:
    void prepareEngine(double sampleRate, int maxBlock) final
    {
        preparing(sampleRate, maxBlock);
        ownEngine.prepare(dsp::usableRate(sampleRate), maxBlock);
        prepared(sampleRate, maxBlock);
    }

    void readBlockParams() noexcept final
    {
        readParams(ownRecord);
        ownEngine.setParams(ownRecord);
    }

    void renderStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept final
    {
        ownEngine.process(inLeft, inRight, outLeft, outRight, n);
    }

    Engine ownEngine;
    Params ownRecord{};
    bool primingNow = false;
};

} // namespace tolvane::pedal
