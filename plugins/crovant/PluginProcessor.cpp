#include "plugins/crovant/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace crovant
{
namespace
{
const juce::Identifier kBlockTag{"CROVANT"};
constexpr std::array<const char*, 2> kSlotTags{"slotA", "slotB"};
constexpr std::array<const char*, 2> kMidiPrefixes{"bypass_", "ab_"};

/** A float attribute; a missing one, or one that does not read as a finite float, gives `fallback`. */
float finiteAttribute(const juce::XmlElement& e, const juce::String& name, float fallback)
{
    const auto value = static_cast<float>(e.getDoubleAttribute(name, fallback));
    return std::isfinite(value) ? value : fallback;
}

float rawOrZero(const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* value = tree.getRawParameterValue(id);
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}
} // namespace

CrovantAudioProcessor::CrovantAudioProcessor()
    : PedalShell({"Crovant", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kPrograms),
                  tolvane::pedal::BypassMode::engine}),
      pair(apvts, binding())
{
    slots[0].store(programSetting(0));
    slots[1].store(programSetting(1));
    slotNames = {tolvane::pedal::text(kPrograms.rows[0].name), tolvane::pedal::text(kPrograms.rows[1].name)};
    pushSlotToParams(0);
}

CrovantAudioProcessor::~CrovantAudioProcessor() = default;

// ---------------------------------------------------------------------------------------------------------------
// Slots and parameters (message thread, or whichever thread changed a parameter)

tolvane::pedal::SlotBinding<Slot> CrovantAudioProcessor::binding()
{
    tolvane::pedal::SlotBinding<Slot> b;
    b.ids = tolvane::pedal::idTexts(kSlotParams);
    b.enter = [](Slot& slot, int index, float value)
    { slot.enter(kSlotParams[static_cast<std::size_t>(index)], value); };
    b.value = [](const Slot& slot, int index) { return slot.value(kSlotParams[static_cast<std::size_t>(index)]); };
    // The update's first step: a level the audio thread found is taken over.
    b.step = [this] { adoptLearnedLevel(); };
    return b;
}

void CrovantAudioProcessor::adoptLearnedLevel()
{
    if (learnState.load() != 2)
        return;
    refDb.store(learnedCandidateDb.load());
    refLearned.store(true);
    learnState.store(0);
    learnedAtMs.store(juce::Time::currentTimeMillis());
}

Setting CrovantAudioProcessor::currentSetting() const
{
    Slot s;
    for (const Param p : kSlotParams)
        s.enter(p, rawOrZero(apvts, tolvane::pedal::idText(p)));
    return s.load();
}

juce::String CrovantAudioProcessor::mapDescription(int index) const
{
    return index == 0 || index == 1 ? midi.mapDescription(index) : juce::String();
}

void CrovantAudioProcessor::toggleLearning()
{
    if (learnState.load() == 1)
    {
        learnState.store(0);
        learnCommand.store(2);
        shown.learnProgress.store(0.0f);
    }
    else
    {
        learnState.store(1);
        learnCommand.store(1);
    }
}

void CrovantAudioProcessor::applyProgram(int index)
{
    const int slot = activeSlot.load() != 0 ? 1 : 0;
    slots[static_cast<std::size_t>(slot)].store(programSetting(static_cast<std::size_t>(index)));
    slotNames[static_cast<std::size_t>(slot)] = getProgramName(index);
    pushSlotToParams(slot);
}

// ---------------------------------------------------------------------------------------------------------------
// The block (audio thread)

void CrovantAudioProcessor::prepared(double, int)
{
    // A prepare clears the engines' meters: the face shows them cleared too.
    publishReadings();
}

void CrovantAudioProcessor::handleMidi(juce::MidiBuffer& midiBuffer)
{
    const auto outcome = midi.handle(midiBuffer, bypassed.load(), activeSlot.load());
    if (outcome.matches > 0)
    {
        bypassed.store(outcome.bypassed);
        activeSlot.store(outcome.slot);
        pair.pushPending.store(true);
        pair.requestUpdateFromAudio();
    }
    midiBuffer.clear();
}

void CrovantAudioProcessor::readParams(Pedal::Params& record) noexcept
{
    record.slots[0] = slots[0].load();
    record.slots[1] = slots[1].load();
    record.activeSlot = activeSlot.load();
    record.bypassed = bypassed.load();
    record.refDb = refDb.load();
    switch (learnCommand.exchange(0))
    {
    case 1:
        record.capture = Capture::arm;
        break;
    case 2:
        record.capture = Capture::cancel;
        break;
    default:
        record.capture = Capture::keep;
        break;
    }
}

void CrovantAudioProcessor::publishReadings() noexcept
{
    const Pedal& pedal = engine();
    const Engine& inUse = pedal.engines[pedal.slotInUse() != 0 ? 1 : 0];
    shown.gainReductionDb.store(pedal.isBypassed() ? 0.0f : inUse.gainReductionDb.load());
    shown.inputPeakDb.store(inUse.inputPeakDb.load());
    shown.adaptiveMakeupDb.store(inUse.adaptiveMakeupDb.load());
}

void CrovantAudioProcessor::afterRender(juce::AudioBuffer<float>&, int, int, int) noexcept
{
    publishReadings();
    if (learnState.load() != 1)
        return;
    shown.learnProgress.store(engine().captureProgress());
    float level = 0.0f;
    if (mutableEngine().takeLearnedLevel(level))
    {
        learnedCandidateDb.store(level);
        learnState.store(2);
        pair.requestUpdateFromAudio();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Saved state (message thread)

std::unique_ptr<juce::XmlElement> CrovantAudioProcessor::extraState() const
{
    auto block = std::make_unique<juce::XmlElement>(kBlockTag);
    block->setAttribute("refDb", static_cast<double>(refDb.load()));
    block->setAttribute("refLearned", refLearned.load() ? 1 : 0);
    for (std::size_t i = 0; i < 2; ++i)
    {
        auto* slot = block->createNewChildElement(kSlotTags[i]);
        for (const Param p : kSlotParams)
        {
            // Knobs as numbers, the ratio and auto make-up as whole numbers.
            const float value = slots[i].value(p);
            if (tolvane::pedal::specOf(p).kind == tolvane::pedal::ParamKind::knob)
                slot->setAttribute(tolvane::pedal::idText(p), static_cast<double>(value));
            else
                slot->setAttribute(tolvane::pedal::idText(p), static_cast<int>(value));
        }
        slot->setAttribute("name", slotNames[i]);
    }
    auto* mappings = block->createNewChildElement("midi");
    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto& map = midi.maps[i];
        const juce::String prefix(kMidiPrefixes[i]);
        mappings->setAttribute(prefix + "type", map.type.load());
        mappings->setAttribute(prefix + "number", map.number.load());
        mappings->setAttribute(prefix + "channel", map.channel.load());
    }
    return block;
}

void CrovantAudioProcessor::restoreExtraState(const juce::XmlElement& block)
{
    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto* e = block.getChildByName(kSlotTags[i]);
        if (e == nullptr)
            continue;
        // Each field on its own, as the table keeps it: a missing field, or a value that is not a finite number,
        // reads as the parameter's preset fallback, so neither engine is ever handed a NaN threshold.
        Slot& slot = slots[i];
        for (const Param p : kSlotParams)
        {
            const auto& spec = tolvane::pedal::specOf(p);
            const juce::String id = tolvane::pedal::idText(p);
            const auto fallback = spec.presetFallback;
            if (spec.kind == tolvane::pedal::ParamKind::knob)
                slot.enter(p, finiteAttribute(*e, id, fallback));
            else if (spec.kind == tolvane::pedal::ParamKind::choice)
                slot.enter(
                    p, static_cast<float>(std::clamp(e->getIntAttribute(id, static_cast<int>(fallback)),
                                                     static_cast<int>(spec.bottom()), static_cast<int>(spec.top()))));
            else
                slot.enter(p, e->getBoolAttribute(id, fallback > 0.5f) ? 1.0f : 0.0f);
        }
        slotNames[i] = e->getStringAttribute("name");
    }
    if (const auto* e = block.getChildByName("midi"))
        for (std::size_t i = 0; i < 2; ++i)
        {
            const juce::String prefix(kMidiPrefixes[i]);
            midi.setMap(static_cast<int>(i), e->getIntAttribute(prefix + "type", 0),
                        e->getIntAttribute(prefix + "number", -1), e->getIntAttribute(prefix + "channel", 0));
        }
    midi.version.fetch_add(1);

    const float level = finiteAttribute(block, "refDb", kRefDefaultDb);
    refDb.store(std::clamp(level, kRefLowDb, kRefHighDb));
    refLearned.store(block.getBoolAttribute("refLearned", false));
}

void CrovantAudioProcessor::followRestoredParameters()
{
    pair.takeSwitchesFromParams();
    pushSlotToParams(activeSlot.load());
}

tolvane::pedal::StateHooks CrovantAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [this](juce::XmlElement& root)
    {
        while (auto* old = root.getChildByName(kBlockTag))
            root.removeChildElement(old, true);
        root.addChildElement(extraState().release());
    };
    // The block never enters the parameter tree: it is taken out before the tree is replaced and applied after.
    auto detached = std::make_shared<std::unique_ptr<juce::XmlElement>>();
    hooks.migrate = [detached](juce::XmlElement& root)
    {
        while (auto* block = root.getChildByName(kBlockTag))
        {
            root.removeChildElement(block, false);
            if (*detached == nullptr)
                detached->reset(block);
            else
                delete block;
        }
    };
    hooks.afterReplace = [this, detached](const juce::XmlElement&)
    {
        if (*detached != nullptr)
            restoreExtraState(**detached);
        followRestoredParameters();
    };
    return hooks;
}

} // namespace crovant
