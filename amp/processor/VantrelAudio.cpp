// The audio path: preparation, the block (scrub, gap rule, parameter hand-over, dry delay, bypass blend, meter),
// the rig parameter record and the latency rule.
#include "amp/processor/VantrelPlugin.h"

#include "amp/engine/core/AudioThread.h"
#include "dsp/Engine.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vantrel
{
namespace
{
constexpr int kMaxDryDelay = 8190;        // the dry rings hold 8192 samples
constexpr double kBypassSeconds = 0.005;  // time constant of the bypass blend
constexpr double kDryFadeSeconds = 0.005; // cross-fade between two dry delays
constexpr float kSnap = 1e-4f;            // the blend lands on its target this close to it
constexpr double kGapSlackNanos = 2e7;    // a pause longer than three blocks plus 20 ms restarts the rig
constexpr double kMeterSeconds = 0.05;    // decay of the output meter
constexpr float kDefaultTime = 8.0f;      // second player defaults: ms, ms, cents, dB
constexpr float kDefaultFeel = 4.0f;
constexpr float kDefaultTune = 5.0f;
constexpr float kDefaultAttack = 1.2f;
constexpr float kNearlyZero = 1e-4f; // tone and level values this small read as exactly 0

float valueOf(const std::atomic<float>* parameter) noexcept
{
    return parameter != nullptr ? parameter->load(std::memory_order_relaxed) : 0.0f;
}

bool isOn(const std::atomic<float>* parameter) noexcept
{
    return valueOf(parameter) > 0.5f;
}

float zeroWhenTiny(float v) noexcept
{
    return std::fabs(v) < kNearlyZero ? 0.0f : v;
}

float defaultWhenClose(float v, float defaultValue) noexcept
{
    return std::fabs(v - defaultValue) <= kNearlyZero ? defaultValue : v;
}

/** "second" rounded to the nearest mode (halves to even); -1 when it is not a number. */
int secondMode(const std::atomic<float>* parameter) noexcept
{
    const float rounded = std::nearbyint(valueOf(parameter));
    return std::isfinite(rounded) ? static_cast<int>(rounded) : -1;
}

/** Infinities and not-a-numbers (all exponent bits set) become 0. */
void scrub(float* samples, int numSamples) noexcept
{
    constexpr std::uint32_t kExponent = 0x7f800000u;
    for (int i = 0; i < numSamples; ++i)
    {
        if ((std::bit_cast<std::uint32_t>(samples[i]) & kExponent) == kExponent)
            samples[i] = 0.0f;
    }
}

bool isPluginWrapper(juce::AudioProcessor::WrapperType type) noexcept
{
    switch (type)
    {
    case juce::AudioProcessor::wrapperType_VST:
    case juce::AudioProcessor::wrapperType_VST3:
    case juce::AudioProcessor::wrapperType_AudioUnit:
    case juce::AudioProcessor::wrapperType_AudioUnitv3:
    case juce::AudioProcessor::wrapperType_AAX:
    case juce::AudioProcessor::wrapperType_LV2:
        return true;
    default:
        return false;
    }
}

/** Changes that make rig B's level tracking start afresh. */
bool chainChanged(const RigParams& now, const RigParams& before) noexcept
{
    return !(now.input == before.input) || now.normalise != before.normalise || now.cabOn != before.cabOn ||
           now.ampOn != before.ampOn || now.ampOnB != before.ampOnB || now.cabOnB != before.cabOnB;
}
} // namespace

void VantrelProcessor::prepareToPlay(double rate, int block)
{
    {
        const juce::ScopedLock lock(getCallbackLock());
        pimmet::EngineConfig config;
        config.sampleRate = rate; // the rig falls back to 48 kHz and 4096 itself; its engines get these as given
        config.maxBlockSize = block;
        rig.prepare(config);
    }
    rig.monoOutput.store(getTotalNumOutputChannels() == 1);
    refreshLatency();

    sampleRate = rate;
    lastBlockNanos = 0;
    outputPeak.store(0.0f);

    // Blocks longer than announced are rendered in pieces of this size, so the dry copy never grows on the
    // audio thread. A host that announces nothing gets the rig's own chunk size.
    const int capacity = block > 0 ? block : rig.config.maxBlockSize;
    dry.setSize(2, capacity, false, true, true);
    dry.clear();

    dryDelayLeft.clear();
    dryDelayRight.clear();
    dryDelayReady = true;
    dryWritePos = 0;
    dryDelay = dryPrevDelay = std::clamp(currentLatency.load(), 0, kMaxDryDelay);
    dryFadeLeft = 0;
    dryFadeLength = rate > 0.0 ? std::max(1, static_cast<int>(std::lround(kDryFadeSeconds * rate))) : 1;

    bypassCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (kBypassSeconds * tolvane::dsp::usableRate(rate))));
    bypassGain = engagedNow() ? 1.0f : 0.0f;
}

void VantrelProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    inHostBypass = true;
    hostBypassed.store(true);
    processBlock(buffer, midi);
    inHostBypass = false;
}

void VantrelProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const AudioThreadScope audioThread;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
        scrub(buffer.getWritePointer(channel), numSamples);

    // A pause in the stream: the next block starts from the current models, settings and alignment at once.
    const double blockNanos = static_cast<double>(numSamples) * 1e9 / tolvane::dsp::usableRate(sampleRate);
    if (lastBlockNanos != 0 && static_cast<double>(clockNanos() - lastBlockNanos) > 3.0 * blockNanos + kGapSlackNanos)
        rig.markNotStarted();

    RigParams p = rigParams();
    if (chainChanged(p, rig.params))
        rig.noteChainChange();
    p.spread = std::clamp(p.spread, 0.0f, 1.0f);
    p.levelB = std::clamp(p.levelB, -24.0f, 24.0f);
    rig.params = p;
    if (!rig.started)
        rig.snapSplit();
    rig.pushEngineParams();

    tolvane::effects::SecondPlayer& player = rig.player;
    player.offsetMs = p.time;
    player.spreadMs = p.feel;
    player.detuneCents = p.tune;
    player.levelDb = p.attack;
    player.wanderAmount = std::clamp(p.autoAmount, 0.0f, 1.0f);
    player.hand = p.hand;
    player.pickup = p.pickup;

    float* left = buffer.getWritePointer(0);
    float* right = numChannels >= 2 ? buffer.getWritePointer(1) : left;
    if (!inHostBypass)
        hostBypassed.store(false);
    const float target = engagedNow() && !inHostBypass ? 1.0f : 0.0f;
    const bool delayDry = hostCompensates();

    if (dry.getNumSamples() == 0) // never prepared: the only case that sizes the dry copy here
        dry.setSize(2, numSamples, false, false, true);
    const int chunk = dry.getNumSamples();
    for (int offset = 0; offset < numSamples; offset += chunk)
        renderChunk(left + offset, right + offset, std::min(chunk, numSamples - offset), target, delayDry);

    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    const double decay = std::exp(-numSamples / (kMeterSeconds * tolvane::dsp::usableRate(sampleRate) + 1.0));
    outputPeak.store(std::max(peak, static_cast<float>(outputPeak.load(std::memory_order_relaxed) * decay)));

    lastBlockNanos = clockNanos();
}

void VantrelProcessor::renderChunk(float* left, float* right, int numSamples, float target, bool delayDry) noexcept
{
    float* dryLeft = dry.getWritePointer(0);
    float* dryRight = dry.getWritePointer(1);
    const bool mono = right == left;
    const auto copyDry = [&]
    {
        std::copy(left, left + numSamples, dryLeft);
        std::copy(right, right + numSamples, dryRight);
    };

    if (delayDry)
    {
        const int delay = std::clamp(currentLatency.load(std::memory_order_relaxed), 0, kMaxDryDelay);
        if (delay != dryDelay)
        {
            dryPrevDelay = dryDelay;
            dryDelay = delay;
            dryFadeLeft = dryFadeLength;
        }
        if (!dryDelayReady)
            copyDry();
        else
            delayDryInto(left, right, dryLeft, dryRight, numSamples);
    }

    if (target > 0.5f || bypassGain > kSnap)
    {
        if (!delayDry)
            copyDry();
        rig.process(left, right, left, right, numSamples);
        if (bypassGain == target)
            return; // fully engaged: the rig's output as it is
        float gain = bypassGain;
        for (int i = 0; i < numSamples; ++i)
        {
            tolvane::dsp::glideAndLand(gain, target, bypassCoeff, kSnap);
            left[i] = dryLeft[i] + gain * (left[i] - dryLeft[i]);
            if (!mono)
                right[i] = dryRight[i] + gain * (right[i] - dryRight[i]);
        }
        bypassGain = gain;
        return;
    }

    // Fully bypassed: the rig rests and starts afresh when the effect is engaged again.
    if (delayDry)
    {
        std::copy(dryLeft, dryLeft + numSamples, left);
        if (!mono)
            std::copy(dryRight, dryRight + numSamples, right);
    }
    bypassGain = 0.0f;
    rig.markNotStarted();
}

void VantrelProcessor::delayDryInto(
    const float* left, const float* right, float* dryLeft, float* dryRight, int numSamples) noexcept
{
    int write = dryWritePos;
    for (int i = 0; i < numSamples; ++i)
    {
        dryDelayLeft[write] = left[i];
        dryDelayRight[write] = right[i];
        float l = dryDelayLeft[write - dryDelay];
        float r = dryDelayRight[write - dryDelay];
        if (dryFadeLeft > 0)
        {
            const int before = write - dryPrevDelay;
            const float share = 1.0f - static_cast<float>(dryFadeLeft) / static_cast<float>(dryFadeLength);
            l = dryDelayLeft[before] + share * (l - dryDelayLeft[before]);
            r = dryDelayRight[before] + share * (r - dryDelayRight[before]);
            --dryFadeLeft;
        }
        dryLeft[i] = l;
        dryRight[i] = r;
        write = static_cast<int>(dryDelayLeft.wrap(write + 1));
    }
    dryWritePos = write;
}

bool VantrelProcessor::engagedNow() const noexcept
{
    return isOn(raw.engaged);
}

bool VantrelProcessor::hostCompensates() const noexcept
{
    if (dryDelayMode >= 0)
        return dryDelayMode > 0;
    return isPluginWrapper(wrapperType);
}

RigParams VantrelProcessor::rigParams() const noexcept
{
    RigParams p;
    p.input = valueOf(raw.input);
    p.output = valueOf(raw.output);
    p.mix = valueOf(raw.mix);
    p.normalise = isOn(raw.normalise);
    p.cabOn = isOn(raw.cabOn);
    p.ampOn = isOn(raw.ampOn);
    const float gate = valueOf(raw.gate);
    p.gate = std::isfinite(gate) ? static_cast<std::int32_t>(gate) : 0;
    p.bass = zeroWhenTiny(valueOf(raw.bass));
    p.mid = zeroWhenTiny(valueOf(raw.mid));
    p.treble = zeroWhenTiny(valueOf(raw.treble));
    const int mode = secondMode(raw.second);
    p.twoPlayers = mode == 2;
    p.twoAmps = mode == 1;
    p.spread = valueOf(raw.spread);
    p.time = defaultWhenClose(valueOf(raw.time), kDefaultTime);
    p.feel = defaultWhenClose(valueOf(raw.feel), kDefaultFeel);
    p.tune = defaultWhenClose(valueOf(raw.tune), kDefaultTune);
    p.attack = defaultWhenClose(valueOf(raw.attack), kDefaultAttack);
    p.autoAmount = valueOf(raw.autoAmount);
    p.hand = zeroWhenTiny(valueOf(raw.hand));
    p.pickup = zeroWhenTiny(valueOf(raw.pickup));
    p.levelB = zeroWhenTiny(valueOf(raw.levelB));
    p.ampOnB = isOn(raw.ampOnB);
    p.cabOnB = isOn(raw.cabOnB);
    p.bassB = zeroWhenTiny(valueOf(raw.bassB));
    p.midB = zeroWhenTiny(valueOf(raw.midB));
    p.trebleB = zeroWhenTiny(valueOf(raw.trebleB));
    p.split = isOn(raw.split);
    return p;
}

LatencyInputs VantrelProcessor::latencyInputs() const
{
    const auto latencyOf = [](const VantrelEngine::Stage& stage)
    {
        const Model* model = stage.requested.load();
        return model != nullptr ? static_cast<std::int32_t>(model->latencySamples()) : 0;
    };

    LatencyInputs in;
    in.sampleRate = rig.engineA.sampleRate();
    in.ampLatencyA = latencyOf(rig.engineA.amp);
    in.ampLatencyB = latencyOf(rig.engineB.amp);
    in.compensated = hostCompensates();
    in.rigBOwnAmp = rig.rigBOwnAmp.load();
    in.monoOutput = rig.monoOutput.load();
    {
        // The spin flag is the only thing a reader changes; the record itself is only copied.
        auto& store = const_cast<AlignmentStore&>(rig.storedAlignment);
        store.lock();
        in.lag = store.alignment.lag;
        store.unlock();
    }
    in.twoAmps = !in.monoOutput && secondMode(raw.second) == 1;
    in.ampOn = isOn(raw.ampOn);
    in.engaged = engagedNow() && !hostBypassed.load();
    return in;
}

void VantrelProcessor::refreshLatency()
{
    const LatencyInputs in = latencyInputs();
    const LatencyPlan plan = planLatency(in);
    rig.storedAlignment.setDelays(plan.delayA, plan.delayB);
    rig.dryLatency.store(plan.dryLatency);
    rig.hostCompensated.store(in.compensated);
    rig.engineA.ampOffDelay.store(plan.ampOffDelay);
    currentLatency.store(plan.compensatedLatency);
    setLatencySamples(plan.reported);
}

} // namespace vantrel
