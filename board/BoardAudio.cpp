// The board's audio side: preparing, the block, the chain passes and the stage switching.
#include "board/BoardProcessor.h"
#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <cmath>

namespace board
{
namespace
{
constexpr float kMasterGlide = 0.005f;

inline void scrub(float* samples, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        if (!std::isfinite(samples[j]))
            samples[j] = 0.0f;
}
} // namespace

double BoardProcessor::rate() const noexcept
{
    return tolvane::dsp::usableRate(sampleRate);
}

bool BoardProcessor::pedalOn(int index) const noexcept
{
    const auto* raw = onRaw[static_cast<std::size_t>(index)];
    return raw != nullptr && raw->load(std::memory_order_relaxed) > 0.5f;
}

float BoardProcessor::knobValue(int index, int knob) const noexcept
{
    const auto* raw = knobRaw[static_cast<std::size_t>(index * 3 + knob)];
    return raw != nullptr ? raw->load(std::memory_order_relaxed)
                          : kPedals[static_cast<std::size_t>(index)].defaults[static_cast<std::size_t>(knob)];
}

float BoardProcessor::masterTarget() const noexcept
{
    if (masterRaw == nullptr)
        return 1.0f;
    const float dB = masterRaw->load(std::memory_order_relaxed);
    if (!std::isfinite(dB))
        return 1.0f;
    return dB > -24.0f ? std::pow(10.0f, 0.05f * dB) : 0.0f;
}

bool BoardProcessor::ampOnNow() const noexcept
{
    return ampEngagedRaw != nullptr && ampEngagedRaw->load(std::memory_order_relaxed) > 0.5f &&
           amp->slotHasModel(vantrel::AmpA);
}

int BoardProcessor::ampLatency() const noexcept
{
    return std::clamp(amp->latencySamples(), 0,
                      tolvane::boardstage::LatencyDelay::kMaxDelay);
}

void BoardProcessor::sizeScratches(int samples)
{
    dryCopy.setSize(2, samples);
    stageIn.setSize(2, samples);
    stageOut.setSize(2, samples);
    ampDryCopy.setSize(2, samples);
    dryCopy.clear();
    stageIn.clear();
    stageOut.clear();
    ampDryCopy.clear();
    monoScratch.assign(static_cast<std::size_t>(samples), 0.0f);
    silence.assign(static_cast<std::size_t>(samples), 0.0f);
    ampMidi.ensureSize(256);
}

void BoardProcessor::prepareToPlay(double newRate, int samplesPerBlock)
{
    const juce::ScopedNoDenormals noDenormals; // the warm-up runs the stages too
    sampleRate = newRate;
    blockSize = std::max(64, samplesPerBlock);
    const double r = rate();

    for (auto& stage : stages)
        if (stage != nullptr)
        {
            stage->prepare(r, blockSize);
            stage->reset();
        }
    for (int p = 0; p < kPedalCount; ++p)
        if (auto& stage = stages[static_cast<std::size_t>(p)])
            stage->settle(r, blockSize, knobValue(p, 0), knobValue(p, 1), knobValue(p, 2));

    for (int p = 0; p < kPedalCount; ++p)
        switches[static_cast<std::size_t>(p)].start(r, pedalOn(p));

    sizeScratches(blockSize);
    chainStepSize = static_cast<float>(1.0 / std::max(0.004 * r, 1.0));
    masterGain = masterTarget();

    amp->setPlayConfigDetails(2, 2, r, blockSize);
    amp->prepareToPlay(r, blockSize);
    setLatencySamples(amp->getLatencySamples());

    dryDelay.start(r, ampLatency());
    ampBypassDelay.start(r, ampLatency());

    applied.order = orderNow();
    applied.ampOn = ampOnNow();
    pending = applied;
    chainFading = false;
    chainGain = 1.0f;
    chainStep = 0.0f;

    tuner.prepare(r);
    tunerResetSeen = tunerResetRequest.load(std::memory_order_relaxed);
    tunerMute = tunerActive.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    limiter = {};
}

void BoardProcessor::releaseResources() {}

void BoardProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();
    if (total <= 0 || buffer.getNumChannels() < 2)
        return;

    // Everything is sized for the announced block; a longer one is played in pieces of that size.
    const int piece = std::max(1, dryCopy.getNumSamples());
    const bool stereoInput = getMainBusNumInputChannels() >= 2;
    for (int start = 0; start < total; start += piece)
        processPiece(buffer, start, std::min(piece, total - start), stereoInput);
}

void BoardProcessor::processPiece(juce::AudioBuffer<float>& buffer, int start, int n, bool stereoInput) noexcept
{
    float* L = buffer.getWritePointer(0) + start;
    float* R = buffer.getWritePointer(1) + start;
    const double r = rate();

    scrub(L, n);
    scrub(R, n);

    // The tuner hears the scrubbed input, before the microphone block and any pedal.
    if (tunerActive.load(std::memory_order_relaxed) && !monoScratch.empty())
    {
        const int request = tunerResetRequest.load(std::memory_order_relaxed);
        if (request != tunerResetSeen)
        {
            tunerResetSeen = request;
            tuner.reset();
        }
        const int chunk = static_cast<int>(monoScratch.size());
        for (int done = 0; done < n; done += chunk)
        {
            const int length = std::min(chunk, n - done);
            for (int j = 0; j < length; ++j)
                monoScratch[static_cast<std::size_t>(j)] =
                    stereoInput ? 0.5f * (L[done + j] + R[done + j]) : L[done + j];
            tuner.feed(monoScratch.data(), length);
        }
    }

    // Feedback through a laptop's own microphone: the chain plays on silence, its tails ring out.
    if (micBlock.load(std::memory_order_relaxed) && !micBlockOverride.load(std::memory_order_relaxed) &&
        (pedalOn(1) || ampOnNow()))
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.clear(channel, start, n);

    float* dryL = dryCopy.getWritePointer(0);
    float* dryR = dryCopy.getWritePointer(1);
    std::copy(L, L + n, dryL);
    std::copy(stereoInput ? R : L, (stereoInput ? R : L) + n, dryR);
    std::copy(dryL, dryL + n, L);
    std::copy(dryR, dryR + n, R);

    const int latency = ampLatency();
    if (hosted)
    {
        dryDelay.update(latency);
        dryDelay.run(dryL, dryR, n);
    }

    ChainState now;
    now.order = orderNow();
    now.ampOn = ampOnNow();
    if (chainFading && chainGain <= 0.0f)
    {
        applied = pending;
        chainFading = false;
        chainStep = chainStepSize;
    }
    else if (!chainFading && !(now == applied))
    {
        pending = now;
        chainFading = true;
        chainStep = -chainStepSize;
    }

    std::array<bool, 8> ran{};
    chainPass(true, L, R, n, ran);

    if (hosted)
    {
        ampBypassDelay.update(latency);
        if (applied.ampOn)
        {
            float* copyL = ampDryCopy.getWritePointer(0);
            float* copyR = ampDryCopy.getWritePointer(1);
            std::copy(L, L + n, copyL);
            std::copy(R, R + n, copyR);
            ampBypassDelay.run(copyL, copyR, n);
        }
        else
        {
            ampBypassDelay.run(L, R, n);
        }
    }

    if (applied.ampOn)
    {
        float* channels[2] = {L, R};
        juce::AudioBuffer<float> ampBuffer(channels, 2, n);
        {
            const juce::ScopedLock lock(amp->getCallbackLock());
            amp->processBlock(ampBuffer, ampMidi);
        }
        ampMidi.clear();
        // A model gone wrong must not reach the pedals after it or the output.
        scrub(L, n);
        scrub(R, n);
        chainPass(false, L, R, n, ran);
    }

    for (int p = 0; p < kPedalCount; ++p)
        if (!ran[static_cast<std::size_t>(p)])
            runStage(p, L, R, n, false);

    if (!(chainGain >= 1.0f && chainStep == 0.0f))
    {
        for (int j = 0; j < n; ++j)
        {
            chainGain = std::clamp(chainGain + chainStep, 0.0f, 1.0f);
            L[j] = dryL[j] + (L[j] - dryL[j]) * chainGain;
            R[j] = dryR[j] + (R[j] - dryR[j]) * chainGain;
        }
        if (!chainFading && chainGain >= 1.0f)
            chainStep = 0.0f;
    }

    const float target = masterTarget();
    if (!(target == 1.0f && masterGain == 1.0f))
    {
        for (int j = 0; j < n; ++j)
        {
            tolvane::dsp::glide(masterGain, target, kMasterGlide);
            L[j] *= masterGain;
            R[j] *= masterGain;
        }
    }

    const float muteTarget = tunerActive.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    if (!(tunerMute == muteTarget && muteTarget == 1.0f))
    {
        const float c = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * std::max(r, 1.0))));
        for (int j = 0; j < n; ++j)
        {
            const float next = tolvane::dsp::glideAndLand(tunerMute, muteTarget, c, 0.0001f);
            L[j] *= next;
            R[j] *= next;
        }
    }

    if (wrapper == wrapperType_Standalone)
    {
        float* channels[2] = {L, R};
        juce::AudioBuffer<float> limited(channels, 2, n);
        limiter.process(limited, 2, r);
    }
}

void BoardProcessor::chainPass(bool pre, float* left, float* right, int n, std::array<bool, 8>& ran) noexcept
{
    std::array<bool, 8> seen{};
    for (const int slot : applied.order)
    {
        const int s = std::clamp(slot, 0, 7);
        if (seen[static_cast<std::size_t>(s)])
            continue;
        seen[static_cast<std::size_t>(s)] = true;
        if (!applied.ampOn || (s < 2) == pre)
        {
            runStage(s, left, right, n, true);
            ran[static_cast<std::size_t>(s)] = true;
        }
    }
}

void BoardProcessor::runStage(int index, float* left, float* right, int n, bool inChain) noexcept
{
    using tolvane::boardstage::guardStageOutput;

    if (index < 0 || index >= kPedalCount || stages[static_cast<std::size_t>(index)] == nullptr)
        return;
    auto& stage = *stages[static_cast<std::size_t>(index)];
    auto& sw = switches[static_cast<std::size_t>(index)];
    const bool on = pedalOn(index);
    stage.set(knobValue(index, 0), knobValue(index, 1), knobValue(index, 2));

    const tolvane::boardstage::Scratch scratch{stageIn.getWritePointer(0),
                                               stageIn.getWritePointer(1),
                                               stageOut.getWritePointer(0),
                                               stageOut.getWritePointer(1),
                                               silence.data(),
                                               static_cast<int>(silence.size())};
    const auto process = [&stage](const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
    { stage.process(inL, inR, outL, outR, count); };
    const auto reset = [&stage]() noexcept { stage.reset(); };

    if (!inChain)
    {
        if (n <= 0)
            return;
        sw.primed = true;
        sw.idleBlock(n, scratch, process, reset);
        return;
    }
    if (n <= 0)
        return;
    if (!sw.primed)
    {
        sw.gain = on ? 1.0f : 0.0f;
        sw.primed = true;
        sw.asleep = false;
        sw.quietSamples = sw.idleSamples = 0;
    }

    const bool two = right != left;
    if (on)
    {
        sw.quietSamples = sw.idleSamples = 0;
        sw.asleep = false;
        if (sw.gain >= 1.0f)
        {
            stage.process(left, two ? right : left, scratch.outL, scratch.outR, n);
            guardStageOutput(scratch.outL, scratch.outR, n, two, reset);
            std::copy(scratch.outL, scratch.outL + n, left);
            if (two)
                std::copy(scratch.outR, scratch.outR + n, right);
            return;
        }
    }
    else
    {
        if (sw.gain <= 0.0f)
        {
            sw.idleBlock(n, scratch, process, reset);
            return;
        }
        sw.quietSamples = sw.idleSamples = 0;
        sw.asleep = false;
    }

    // The stage hears its input faded by the raised cosine, and its output is crossfaded against the dry signal
    // by the same weight.
    const auto advance = [on, step = sw.step](float g) noexcept
    { return on ? std::min(1.0f, g + step) : std::max(0.0f, g - step); };
    constexpr float pi = 3.14159265358979f;
    float g = sw.gain;
    for (int j = 0; j < n; ++j)
    {
        g = advance(g);
        const float w = 0.5f - 0.5f * std::cos(pi * g);
        scratch.inL[j] = left[j] * w;
        scratch.inR[j] = (two ? right[j] : left[j]) * w;
    }
    stage.process(scratch.inL, scratch.inR, scratch.outL, scratch.outR, n);
    guardStageOutput(scratch.outL, scratch.outR, n, two, reset);
    g = sw.gain;
    for (int j = 0; j < n; ++j)
    {
        g = advance(g);
        const float w = 0.5f - 0.5f * std::cos(pi * g);
        left[j] += (scratch.outL[j] - left[j]) * w;
        if (two)
            right[j] += (scratch.outR[j] - right[j]) * w;
    }
    sw.gain = g;
}

} // namespace board
