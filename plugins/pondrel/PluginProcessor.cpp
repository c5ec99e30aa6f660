#include "plugins/pondrel/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace pondrel
{
namespace
{
const juce::Identifier kExtraTag{"PONDREL"};
const std::array<const char*, 2> kSlotTags{"slotA", "slotB"};
const std::array<const char*, 2> kMapPrefixes{"bypass_", "ab_"};

tolvane::pedal::SlotBinding<SlotState> slotBinding(std::function<void()> step)
{
    tolvane::pedal::SlotBinding<SlotState> binding;
    for (const Param p : kSlotParams)
        binding.ids.push_back(tolvane::pedal::idText(p));
    binding.enter = [](SlotState& slot, int index, float value)
    {
        if (index < kBands)
            slot.bands[static_cast<std::size_t>(index)].store(value);
        else if (index == kBands)
            slot.level.store(value);
        else
            slot.match.store(value > 0.5f);
    };
    binding.value = [](const SlotState& slot, int index)
    {
        if (index < kBands)
            return slot.bands[static_cast<std::size_t>(index)].load();
        if (index == kBands)
            return slot.level.load();
        return slot.match.load() ? 1.0f : 0.0f;
    };
    binding.step = std::move(step);
    return binding;
}
} // namespace

Curve SlotState::load() const noexcept
{
    Curve curve;
    for (std::size_t i = 0; i < bands.size(); ++i)
        curve.bands[i] = bands[i].load(std::memory_order_relaxed);
    curve.level = level.load(std::memory_order_relaxed);
    curve.match = match.load(std::memory_order_relaxed);
    return curve;
}

void SlotState::store(const Curve& curve) noexcept
{
    for (std::size_t i = 0; i < bands.size(); ++i)
        bands[i].store(curve.bands[i]);
    level.store(curve.level);
    match.store(curve.match);
}

PondrelAudioProcessor::PondrelAudioProcessor()
    : PedalShell({"Pondrel", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::engine}),
      pair(apvts, slotBinding([this] { analyseCapture(); }))
{
    // Ready before the first prepare (the face draws from the design): 48 kHz, flat.
    mutableEngine().prepare(48000.0, 4096);
    pair.slots[0].store(factoryCurve(2));
    pair.names[0] = "Rhythm";
    pair.slots[1].store(factoryCurve(3));
    pair.names[1] = "Lead";
    pair.pushSlotToParams(0);
}

PondrelAudioProcessor::~PondrelAudioProcessor() = default;

Curve PondrelAudioProcessor::currentCurve() const
{
    Curve curve;
    const auto read = [this](Param p) { return rawValue(p).load(); };
    for (int i = 0; i < kBands; ++i)
        curve.bands[static_cast<std::size_t>(i)] = read(kSlotParams[static_cast<std::size_t>(i)]);
    curve.level = read(Param::level);
    curve.match = read(Param::match) > 0.5f;
    return curve;
}

void PondrelAudioProcessor::applyProgram(int index)
{
    const int slot = pair.activeSlot.load() > 0 ? 1 : 0;
    pair.slots[static_cast<std::size_t>(slot)].store(factoryCurve(index));
    pair.names[static_cast<std::size_t>(slot)] = programTable().name(index);
    pair.pushSlotToParams(slot);
}

// ---------------------------------------------------------------------------------------------------------------
// Learning (message thread)

void PondrelAudioProcessor::startCapture(int stage)
{
    learnStage.store(std::clamp(stage, 1, 2));
    mutableEngine().meterIn.requestStart();
}

void PondrelAudioProcessor::cancelCapture()
{
    mutableEngine().meterIn.requestCancel();
    learnStage.store(0);
}

void PondrelAudioProcessor::forgetReference()
{
    cancelCapture();
    hasRef.store(false);
    for (auto& value : ref)
        value.store(0.0f);
}

void PondrelAudioProcessor::setLearnStatus(int status)
{
    learnStatus.store(status);
    learnStatusTime.store(juce::Time::currentTimeMillis());
}

void PondrelAudioProcessor::analyseCapture()
{
    if (!analysisPending.load())
        return;
    // The audio thread has stopped adding to the sums once it finished the capture (acquired here).
    const bool finished = engine().meterIn.captureFinished();
    const std::array<float, kBands> shape = captureShape(engine().meterIn);
    mutableEngine().meterIn.done.store(false);
    const int stage = learnStage.exchange(0);
    analysisPending.store(false);
    if (!finished)
        return;

    if (stage == 1)
    {
        for (std::size_t k = 0; k < ref.size(); ++k)
            ref[k].store(shape[k]);
        hasRef.store(true);
        setLearnStatus(1);
    }
    else if (stage == 2 && hasRef.load())
    {
        std::array<float, kBands> reference{};
        for (std::size_t k = 0; k < ref.size(); ++k)
            reference[k] = ref[k].load();
        Curve curve = currentCurve();
        curve.bands = matchGains(reference, shape);
        const int slot = pair.activeSlot.load() > 0 ? 1 : 0;
        pair.slots[static_cast<std::size_t>(slot)].store(curve);
        pair.names[static_cast<std::size_t>(slot)] = "Learned";
        pair.pushSlotToParams(slot);
        setLearnStatus(2);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The block (audio thread)

void PondrelAudioProcessor::handleMidi(juce::MidiBuffer& midi)
{
    if (!midi.isEmpty())
    {
        const auto outcome = switches.handle(midi, pair.bypassed.load(), pair.activeSlot.load());
        if (outcome.matches > 0)
        {
            pair.bypassed.store(outcome.bypassed);
            pair.activeSlot.store(outcome.slot);
            pair.pushPending.store(true);
            pair.requestUpdateFromAudio();
        }
        midi.clear();
    }
}

void PondrelAudioProcessor::readParams(Params& p) noexcept
{
    const int slot = pair.activeSlot.load(std::memory_order_relaxed) > 0 ? 1 : 0;
    p.curve = pair.slots[static_cast<std::size_t>(slot)].load();
    p.bypassed = pair.bypassed.load();
}

void PondrelAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    juce::ignoreUnused(buffer, channels, start, n);
    if (learnStage.load(std::memory_order_relaxed) != 0 && engine().meterIn.captureFinished() &&
        !analysisPending.load())
    {
        analysisPending.store(true);
        pair.requestUpdateFromAudio();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Saved state (message thread)

tolvane::pedal::StateHooks PondrelAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [this](juce::XmlElement& root) { writeExtra(root); };
    hooks.migrate = [this](juce::XmlElement& root)
    {
        restoredExtra.reset();
        if (auto* extra = root.getChildByName(kExtraTag))
        {
            root.removeChildElement(extra, false);
            restoredExtra.reset(extra);
        }
        // Only one "PONDREL" is ours; any further one is dropped rather than let into the tree.
        while (auto* more = root.getChildByName(kExtraTag))
            root.removeChildElement(more, true);
    };
    hooks.afterReplace = [this](const juce::XmlElement&)
    {
        if (restoredExtra != nullptr)
        {
            readExtra(*restoredExtra);
            restoredExtra.reset();
            switches.version.fetch_add(1);
        }
        pair.takeSwitchesFromParams();
        pair.pushSlotToParams(pair.activeSlot.load());
    };
    return hooks;
}

void PondrelAudioProcessor::writeExtra(juce::XmlElement& root) const
{
    while (auto* old = root.getChildByName(kExtraTag))
        root.removeChildElement(old, true);
    auto* extra = root.createNewChildElement(kExtraTag);
    for (std::size_t s = 0; s < 2; ++s)
    {
        const Curve curve = pair.slots[s].load();
        auto* slot = extra->createNewChildElement(kSlotTags[s]);
        // A slot keeps each value under its parameter's id.
        for (std::size_t i = 0; i < kBandParams.size(); ++i)
            slot->setAttribute(tolvane::pedal::idText(kBandParams[i]), static_cast<double>(curve.bands[i]));
        slot->setAttribute(tolvane::pedal::idText(Param::level), static_cast<double>(curve.level));
        slot->setAttribute(tolvane::pedal::idText(Param::match), curve.match ? "1" : "0");
        slot->setAttribute("name", pair.names[s]);
    }
    auto* learn = extra->createNewChildElement("learn");
    learn->setAttribute("hasRef", hasRef.load() ? "1" : "0");
    for (std::size_t k = 0; k < ref.size(); ++k)
        learn->setAttribute("ref" + juce::String(static_cast<int>(k)), static_cast<double>(ref[k].load()));
    auto* midi = extra->createNewChildElement("midi");
    for (std::size_t m = 0; m < 2; ++m)
    {
        const juce::String prefix(kMapPrefixes[m]);
        midi->setAttribute(prefix + "type", switches.maps[m].type.load());
        midi->setAttribute(prefix + "number", switches.maps[m].number.load());
        midi->setAttribute(prefix + "channel", switches.maps[m].channel.load());
    }
}

void PondrelAudioProcessor::readExtra(const juce::XmlElement& extra)
{
    for (std::size_t s = 0; s < 2; ++s)
        if (const auto* slot = extra.getChildByName(kSlotTags[s]))
        {
            Curve curve;
            for (std::size_t i = 0; i < kBandParams.size(); ++i)
                curve.bands[i] =
                    static_cast<float>(slot->getDoubleAttribute(tolvane::pedal::idText(kBandParams[i]), 0.0));
            curve.level = static_cast<float>(slot->getDoubleAttribute(tolvane::pedal::idText(Param::level), 0.0));
            curve.match = slot->getBoolAttribute(tolvane::pedal::idText(Param::match), true);
            // A number that is not finite would reach the design: it reads as 0 dB.
            for (float& band : curve.bands)
                band = std::isfinite(band) ? band : 0.0f;
            curve.level = std::isfinite(curve.level) ? curve.level : 0.0f;
            pair.slots[s].store(curve);
            pair.names[s] = slot->getStringAttribute("name");
        }
    if (const auto* learn = extra.getChildByName("learn"))
    {
        for (std::size_t k = 0; k < ref.size(); ++k)
        {
            const auto value =
                static_cast<float>(learn->getDoubleAttribute("ref" + juce::String(static_cast<int>(k)), 0.0));
            ref[k].store(std::isfinite(value) ? value : 0.0f);
        }
        hasRef.store(learn->getBoolAttribute("hasRef", false));
    }
    if (const auto* midi = extra.getChildByName("midi"))
        for (int m = 0; m < 2; ++m)
        {
            const juce::String prefix(kMapPrefixes[static_cast<std::size_t>(m)]);
            switches.setMap(m, midi->getIntAttribute(prefix + "type", 0), midi->getIntAttribute(prefix + "number", -1),
                            midi->getIntAttribute(prefix + "channel", 0));
        }
}

} // namespace pondrel
