#include "plugins/stennor/PluginProcessor.h"

#include "dsp/Engine.h"
#include "framework/platform/ParameterDump.h"
#include "pedal/processor/NonFinite.h"
#include "pedal/state/StateCodec.h"
#include "plugins/stennor/PluginEditor.h"
#include "tuner/Tunings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stennor
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using tolvane::tuner::kTunings;

constexpr int kVersionHint = 1;
constexpr int kLowestA4 = 436;
constexpr int kHighestA4 = 445;

/** "mode" choices, in order. */
enum Instrument
{
    guitar = 0,
    bass = 1,
    chromatic = 2
};

/** The tracker's own numbering of its modes. */
constexpr int kTrackerChromatic = 0;
constexpr int kTrackerBass = 2;

// The bell: a struck-metal tone, long enough to hear, short enough not to get in the way of the next string.
constexpr double kBellSeconds = 0.9;
constexpr double kBellAttackSeconds = 0.002;
constexpr double kBellDecaySeconds = 0.18;
constexpr double kBellSecondPartialDecaySeconds = 0.06;
constexpr double kBellLevel = 0.2;
constexpr double kBellLowestHz = 520.0;
constexpr double kBellHighestHz = 1050.0;
/** How long the tracker rests after a bell when it listens through a built-in microphone. */
constexpr double kAnalysisPauseSeconds = 1.0;

/** The mute ramp's time constant. */
constexpr float kMuteSeconds = 0.005f;
/** Within this of its target the mute gain lands on it. */
constexpr float kMuteSnap = 1e-4f;

/** `value` rounded to the nearest whole number, or `fallback` when it is not a number or far out of any range. */
int roundedOr(float value, int fallback) noexcept
{
    if (!std::isfinite(value) || std::abs(value) > 1.0e6f)
        return fallback;
    return static_cast<int>(std::lround(value));
}

float valueOf(const std::atomic<float>* value) noexcept
{
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

Layout createLayout()
{
    Layout layout;
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"mute", kVersionHint}, "Mute", true));
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"mode", kVersionHint}, "Instrument",
                                                            juce::StringArray{"Guitar", "Bass", "Chromatic"}, 0));
    juce::StringArray tunings;
    for (const auto& row : kTunings)
        tunings.add(juce::String::fromUTF8(row.name));
    layout.add(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"tuning", kVersionHint}, "Tuning", tunings, 0));
    layout.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{"bassdown", kVersionHint}, "Bass Tuning",
        juce::StringArray{"Standard", "Down 1", "Down 2", "Down 3", "Down 4", "Down 5", "Down 6"}, 0));
    layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID{"a4", kVersionHint}, "A4 Reference",
                                                         kLowestA4, kHighestA4, 440,
                                                         juce::AudioParameterIntAttributes().withLabel("Hz")));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"ding", kVersionHint}, "Ding", true));
    return layout;
}

/** The parameters whose change rewrites the tracker's settings ("mute" and "ding" are read in every block). */
const char* const kTrackerParameters[] = {"mode", "tuning", "bassdown", "a4"};
} // namespace

StennorAudioProcessor::StennorAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "STENNOR", createLayout())
{
    muteValue = apvts.getRawParameterValue("mute");
    modeValue = apvts.getRawParameterValue("mode");
    tuningValue = apvts.getRawParameterValue("tuning");
    bassDownValue = apvts.getRawParameterValue("bassdown");
    a4Value = apvts.getRawParameterValue("a4");
    dingValue = apvts.getRawParameterValue("ding");

    for (const char* id : kTrackerParameters)
        apvts.addParameterListener(id, this);
    applySettings();
    tolvane::dumpParameterList(*this);
}

StennorAudioProcessor::~StennorAudioProcessor()
{
    for (const char* id : kTrackerParameters)
        apvts.removeParameterListener(id, this);
}

juce::AudioProcessorEditor* StennorAudioProcessor::createEditor()
{
    return new stennor_ui::StennorAudioProcessorEditor(*this);
}

float StennorAudioProcessor::referencePitch(float rawA4) noexcept
{
    return static_cast<float>(std::clamp(roundedOr(rawA4, 440), kLowestA4, kHighestA4));
}

double StennorAudioProcessor::bellFrequency(int note, float reference) noexcept
{
    if (note < 0 || note > 127)
        return 0.0;
    double f = static_cast<double>(referencePitch(reference)) * std::exp2((note - 69) / 12.0);
    // Notes 0 ... 127 under a 436 ... 445 Hz reference lie between 8 Hz and 13 kHz: at most seven octaves to fold.
    for (int octave = 0; octave < 16 && f < kBellLowestHz; ++octave)
        f *= 2.0;
    for (int octave = 0; octave < 16 && f > kBellHighestHz; ++octave)
        f *= 0.5;
    return f;
}

void StennorAudioProcessor::applySettings() noexcept
{
    tracker.a4Hz.exchange(referencePitch(valueOf(a4Value)));
    // The string-lock constants (in tune within 1 cent, locked after 250 ms, 1 cent of extra band while locked) are
    // fixed in the tracker itself; there is nothing of them to restore here.

    const int instrument = roundedOr(valueOf(modeValue), guitar);
    if (instrument == guitar)
    {
        const int index = std::clamp(roundedOr(valueOf(tuningValue), 0), 0, tolvane::tuner::kTuningCount - 1);
        // Notes first, then the count, the mode and the transposition, in the order the tracker reads them.
        tolvane::tuner::applyTuning(tracker, kTunings[static_cast<std::size_t>(index)]);
        return;
    }
    int transpose = 0;
    if (instrument == bass)
        transpose = -std::clamp(roundedOr(valueOf(bassDownValue), 0), 0, tolvane::tuner::kMaxBassLowering);
    tracker.stringCount.exchange(0);
    tracker.mode.exchange(instrument == bass ? kTrackerBass : kTrackerChromatic);
    tracker.transpose.exchange(transpose);
}

void StennorAudioProcessor::parameterChanged(const juce::String&, float)
{
    applySettings();
}

void StennorAudioProcessor::prepareToPlay(double newSampleRate, int maximumBlockSize)
{
    sampleRate = tolvane::dsp::usableRate(newSampleRate);
    tracker.prepare(sampleRate);
    monoScratch.assign(static_cast<std::size_t>(std::max(1, maximumBlockSize)), 0.0f);
    applySettings();
    muteGain = valueOf(muteValue) > 0.5f ? 0.0f : 1.0f;
    bellRemaining = 0;
    analysisPause = 0;
}

bool StennorAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    if (input.isDisabled() || output.isDisabled())
        return false;
    if (output == juce::AudioChannelSet::stereo())
        return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
    return output == juce::AudioChannelSet::mono() && input == juce::AudioChannelSet::mono();
}

void StennorAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused(midi);
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n < 1 || channels < 1)
        return;
    const int inputs = std::min(getTotalNumInputChannels(), channels);
    const int outputs = std::min(getTotalNumOutputChannels(), channels);

    // A host's NaN or infinity never reaches the speakers, even with the output open, and the tracker hears the
    // same clean input.
    for (int channel = 0; channel < channels; ++channel)
        tolvane::pedal::zeroNonFinite(buffer.getWritePointer(channel), n);

    if (inputs == 0)
        buffer.clear(); // no input: nothing to pass on but silence
    else
        for (int channel = inputs; channel < outputs; ++channel)
            buffer.copyFrom(channel, 0, buffer, 0, 0, n); // a mono input feeds both outputs

    // The parameters, once per block.
    const bool muted = valueOf(muteValue) > 0.5f;

    feedTracker(buffer, inputs, n);
    applyMute(buffer, outputs, n, muted);
    startBellIfLocked(muted);

    if (bellRemaining > 0 && !muted)
    {
        // Unmuting silences the bell at once: the player is about to play.
        bellRemaining = 0;
        return;
    }
    playBell(buffer, outputs, n);
}

void StennorAudioProcessor::feedTracker(const juce::AudioBuffer<float>& buffer, int inputs, int numSamples) noexcept
{
    const int chunk = static_cast<int>(monoScratch.size());
    float* mono = monoScratch.data();
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int length = std::min(chunk, numSamples - start);
        const bool paused = analysisPause > 0 && builtInMicInput.load(std::memory_order_relaxed);
        if (!paused)
        {
            if (inputs >= 2)
            {
                juce::FloatVectorOperations::add(mono, buffer.getReadPointer(0, start), buffer.getReadPointer(1, start),
                                                 length);
                juce::FloatVectorOperations::multiply(mono, 0.5f, length);
            }
            else
            {
                juce::FloatVectorOperations::copy(mono, buffer.getReadPointer(0, start), length);
            }
            tracker.feed(mono, length);
        }
        if (analysisPause > 0)
            analysisPause = std::max(0, analysisPause - length);
    }
}

void StennorAudioProcessor::applyMute(juce::AudioBuffer<float>& buffer,
                                      int outputs,
                                      int numSamples,
                                      bool muted) noexcept
{
    const float target = muted ? 0.0f : 1.0f;
    if (!muted && muteGain == target)
        return; // open and settled: the guitar passes untouched
    if (muted && muteGain == 0.0f)
    {
        for (int channel = 0; channel < outputs; ++channel)
            juce::FloatVectorOperations::clear(buffer.getWritePointer(channel), numSamples);
        return;
    }

    const float c = 1.0f - std::exp(-1.0f / (kMuteSeconds * static_cast<float>(sampleRate)));
    for (int i = 0; i < numSamples; ++i)
    {
        float gain = muteGain + c * (target - muteGain);
        if (gain == muteGain || std::abs(gain - target) < kMuteSnap)
            gain = target;
        muteGain = gain;
        for (int channel = 0; channel < outputs; ++channel)
        {
            float* sample = buffer.getWritePointer(channel, i);
            *sample = gain == 0.0f || tolvane::pedal::isNonFinite(*sample) ? 0.0f : *sample * gain;
        }
    }
}

void StennorAudioProcessor::startBellIfLocked(bool muted) noexcept
{
    const auto reading = tracker.snapshot();
    if (reading.lockCount == lastLockCount)
        return;
    lastLockCount = reading.lockCount;
    if (!muted || valueOf(dingValue) <= 0.5f)
        return;

    const bool byNearest = roundedOr(valueOf(modeValue), guitar) == chromatic;
    const double f = bellFrequency(byNearest ? reading.nearest : reading.target, valueOf(a4Value));
    if (f <= 0.0)
        return;
    bellLength = bellRemaining = static_cast<int>(kBellSeconds * sampleRate);
    bellPhase = 0.0;
    bellStep = static_cast<double>(static_cast<float>(f)) * 2.0 * std::numbers::pi / sampleRate;
    analysisPause = static_cast<int>(kAnalysisPauseSeconds * sampleRate);
}

void StennorAudioProcessor::playBell(juce::AudioBuffer<float>& buffer, int outputs, int numSamples) noexcept
{
    const int count = std::min(numSamples, bellRemaining);
    for (int i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(bellLength - bellRemaining) / sampleRate;
        const double phi = bellPhase;
        const double envelope = std::min(t / kBellAttackSeconds, 1.0) * std::exp(-t / kBellDecaySeconds);
        const double partials = std::sin(phi) +
                                0.3 * std::exp(-t / kBellSecondPartialDecaySeconds) * std::sin(2.0 * phi) +
                                0.2 * std::sin(2.76 * phi);
        const float s = static_cast<float>(kBellLevel) * static_cast<float>(envelope * partials);
        bellPhase += bellStep;
        for (int channel = 0; channel < outputs; ++channel)
            buffer.addSample(channel, i, s);
        --bellRemaining;
    }
}

void StennorAudioProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    tolvane::pedal::StateCodec::write(apvts, {}, destination);
}

void StennorAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    tolvane::pedal::StateCodec::read(apvts, {}, data, sizeInBytes);
    applySettings();
}

} // namespace stennor
