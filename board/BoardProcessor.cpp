#include "board/BoardProcessor.h"
#include "board/BoardEditor.h"

#include "amp/ui/Face.h"

#include "board/engines/engines.h"

#include <algorithm>
#include <cmath>

namespace board
{

juce::String knobID(int pedal, int knob)
{
    return juce::String(kPedals[static_cast<std::size_t>(std::clamp(pedal, 0, kPedalCount - 1))].id) + "_k" +
           juce::String(knob + 1);
}

namespace
{
/** "DRIVE" -> "Drive". */
juce::String knobName(const char* label)
{
    const juce::String text(label);
    return text.substring(0, 1) + text.substring(1).toLowerCase();
}

juce::String masterText(float value, int)
{
    if (value <= -24.0f)
        return "MUTE";
    const double tenths = std::round(static_cast<double>(value) * 10.0) / 10.0;
    return juce::String(tenths == 0.0 ? 0.0 : tenths, 1) + " dB";
}

std::unique_ptr<quorrel_engines::EngineAdapter> makeStage(int index)
{
    using namespace quorrel_engines;
    const auto& d = kPedals[static_cast<std::size_t>(index)].defaults;
    switch (index)
    {
    case 0:
        return std::make_unique<PherrinAdapter>(d[0], d[1], d[2]);
    case 1:
        return std::make_unique<GenericAdapter<quorrel::HarnetEngine>>(d[0], d[1], d[2]);
    case 2:
        return std::make_unique<GenericAdapter<quorrel::WyndleEngine>>(d[0], d[1], d[2]);
    case 3:
        return std::make_unique<GenericAdapter<quorrel::TolskEngine>>(d[0], d[1], d[2]);
    case 4:
        return std::make_unique<GenericAdapter<quorrel::GrilmEngine>>(d[0], d[1], d[2]);
    case 5:
        return std::make_unique<GenericAdapter<quorrel::KrossetEngine>>(d[0], d[1], d[2]);
    case 6:
        return std::make_unique<GenericAdapter<quorrel::NembleEngine>>(d[0], d[1], d[2]);
    default:
        return std::make_unique<GenericAdapter<quorrel::FessaEngine>>(d[0], d[1], d[2]);
    }
}

bool isPluginWrapper(juce::AudioProcessor::WrapperType type)
{
    using P = juce::AudioProcessor;
    return type == P::wrapperType_VST || type == P::wrapperType_VST3 || type == P::wrapperType_AudioUnit ||
           type == P::wrapperType_AudioUnitv3 || type == P::wrapperType_AAX || type == P::wrapperType_LV2;
}
} // namespace

std::unique_ptr<vantrel::VantrelProcessor> BoardProcessor::makeBoardAmp()
{
    // The amp with its own face: the board shows Vantrel's face for the amp tile.
    return std::make_unique<vantrel_ui::VantrelWithFace>(vantrel::VantrelProcessor::Edition::board);
}

BoardProcessor::BoardProcessor(AmpFactory makeAmp, std::optional<WrapperType> wrapperType)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMS", createLayout())
{
    sizeScratches(blockSize);
    tuner.prepare(sampleRate);

    for (int p = 0; p < kPedalCount; ++p)
        stages[static_cast<std::size_t>(p)] = makeStage(p);

    for (int p = 0; p < kPedalCount; ++p)
    {
        const auto pedal = static_cast<std::size_t>(p);
        for (int k = 0; k < 3; ++k)
            knobRaw[pedal * 3 + static_cast<std::size_t>(k)] = parameters.getRawParameterValue(knobID(p, k));
        onRaw[pedal] = parameters.getRawParameterValue(juce::String(kPedals[pedal].id) + "_on");
        posRaw[pedal] = parameters.getRawParameterValue("pos" + juce::String(p));
    }
    masterRaw = parameters.getRawParameterValue("master");

    if (!parameters.state.hasProperty("pinned"))
        parameters.state.setProperty("pinned", "00000000", nullptr);

    if (makeAmp)
        amp = makeAmp();
    if (amp == nullptr)
        amp = makeBoardAmp();
    amp->addListener(this);
    ampEngagedRaw = amp->parameterTree().getRawParameterValue("engaged");

    wrapper = wrapperType.value_or(this->wrapperType);
    hosted = isPluginWrapper(wrapper);
    amp->setDryDelayMode(hosted ? 1 : 0);
    amp->refreshLatency();

    if (auto* engaged = amp->parameterTree().getParameter("engaged"))
        engaged->setValueNotifyingHost(0.0f);

    // The tracker's in-tune band and reference are its own defaults (1 cent, 440 Hz).
    tuner.a4Hz.store(440.0f);

    const juce::String stored = settings()->getValue("tunerTuning", "std");
    setTunerTuning(stored == "dropD" ? 2 : stored == "down1" ? 1 : 0);
}

BoardProcessor::~BoardProcessor()
{
    amp->removeListener(this);
}

juce::AudioProcessorValueTreeState::ParameterLayout BoardProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::StringArray fine = mixLawIds();

    for (int p = 0; p < kPedalCount; ++p)
    {
        const auto& pedal = kPedals[static_cast<std::size_t>(p)];
        for (int k = 0; k < 3; ++k)
        {
            const juce::String id = knobID(p, k);
            const float step = fine.contains(id) ? 0.0005f : 0.001f;
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID{id, 1},
                juce::String(pedal.name) + " " + knobName(pedal.labels[static_cast<std::size_t>(k)]),
                juce::NormalisableRange<float>(0.0f, 1.0f, step), pedal.defaults[static_cast<std::size_t>(k)]));
        }
        layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{juce::String(pedal.id) + "_on", 1},
                                                              juce::String(pedal.name) + " Engaged", false));
    }

    juce::StringArray names;
    for (const auto& pedal : kPedals)
        names.add(pedal.name);
    for (int s = 0; s < kPedalCount; ++s)
        layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"pos" + juce::String(s), 1},
                                                                "Chain " + juce::String(s + 1), names, s));

    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"master", 1}, "Master", juce::NormalisableRange<float>(-24.0f, 12.0f, 0.1f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel("dB").withStringFromValueFunction(masterText)));
    return layout;
}

juce::StringArray BoardProcessor::mixLawIds()
{
    return {knobID(7, 2)};
}

const juce::String BoardProcessor::getName() const
{
    return "Quorrel";
}

double BoardProcessor::getTailLengthSeconds() const
{
    return 4.0;
}

bool BoardProcessor::acceptsMidi() const
{
    return false;
}

bool BoardProcessor::producesMidi() const
{
    return false;
}

bool BoardProcessor::isMidiEffect() const
{
    return false;
}

bool BoardProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* BoardProcessor::createEditor()
{
    return new BoardEditor(*this);
}

int BoardProcessor::getNumPrograms()
{
    return 1;
}

int BoardProcessor::getCurrentProgram()
{
    return 0;
}

void BoardProcessor::setCurrentProgram(int) {}

const juce::String BoardProcessor::getProgramName(int)
{
    return "Default";
}

void BoardProcessor::changeProgramName(int, const juce::String&) {}

bool BoardProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

void BoardProcessor::audioProcessorChanged(juce::AudioProcessor* source,
                                           const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (source == amp.get() && details.latencyChanged)
        setLatencySamples(amp->getLatencySamples());
}

void BoardProcessor::audioProcessorParameterChanged(juce::AudioProcessor*, int, float) {}

std::array<int, 8> BoardProcessor::currentOrder() const
{
    return orderNow();
}

std::array<int, 8> BoardProcessor::orderNow() const noexcept
{
    std::array<int, 8> order{};
    for (int p = 0; p < kPedalCount; ++p)
    {
        const auto* raw = posRaw[static_cast<std::size_t>(p)];
        const float value = raw != nullptr ? raw->load(std::memory_order_relaxed) : static_cast<float>(p);
        order[static_cast<std::size_t>(p)] =
            std::isfinite(value) ? std::clamp(static_cast<int>(std::clamp(value, -1.0f, 8.0f)), 0, 7) : p;
    }
    return order;
}

void BoardProcessor::setOrder(const std::array<int, 8>& order)
{
    for (int p = 0; p < kPedalCount; ++p)
        if (auto* slot = parameters.getParameter("pos" + juce::String(p)))
            slot->setValueNotifyingHost(static_cast<float>(std::clamp(order[static_cast<std::size_t>(p)], 0, 7)) /
                                        7.0f);
}

bool BoardProcessor::isPinned(int index) const
{
    const juce::String pinned = parameters.state.getProperty("pinned", "00000000").toString();
    return index >= 0 && index < pinned.length() && pinned[index] == '1';
}

} // namespace board
