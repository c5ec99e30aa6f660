#include "plugins/crovant/PluginProcessor.h"

#include "pedal/PedalParams.h"
#include "plugins/crovant/PluginEditor.h"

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
float finiteAttribute(const juce::XmlElement& e, const char* name, float fallback)
{
    const auto value = static_cast<float>(e.getDoubleAttribute(name, fallback));
    return std::isfinite(value) ? value : fallback;
}

float rawOrZero(const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* value = tree.getRawParameterValue(id);
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}
} // namespace

CrovantAudioProcessor::CrovantAudioProcessor()
    : PedalProcessor({"Crovant", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kPrograms),
                      tolvane::pedal::BypassMode::engine}),
      pair(apvts, binding())
{
    slots[0].store(programSetting(0));
    slots[1].store(programSetting(1));
    slotNames = {tolvane::pedal::text(kPrograms.rows[0].name), tolvane::pedal::text(kPrograms.rows[1].name)};
    pushSlotToParams(0);
}

CrovantAudioProcessor::~CrovantAudioProcessor() = default;

juce::AudioProcessorEditor* CrovantAudioProcessor::createEditor()
{
    return new crovant_ui::CrovantAudioProcessorEditor(*this);
}

// ---------------------------------------------------------------------------------------------------------------
// Slots and parameters (message thread, or whichever thread changed a parameter)

tolvane::pedal::SlotBinding<Slot> CrovantAudioProcessor::binding()
{
    tolvane::pedal::SlotBinding<Slot> b;
    b.ids = {"sustain", "attack", "release", "blend", "tone", "level", "ratio", "auto"};
    b.enter = [](Slot& slot, int index, float value)
    {
        switch (index)
        {
        case 0:
            slot.sustain.store(value);
            break;
        case 1:
            slot.attack.store(value);
            break;
        case 2:
            slot.release.store(value);
            break;
        case 3:
            slot.blend.store(value);
            break;
        case 4:
            slot.tone.store(value);
            break;
        case 5:
            slot.level.store(value);
            break;
        case 6:
            slot.ratio.store(std::clamp(static_cast<int>(std::lround(value)), 0, 3));
            break;
        default:
            slot.autoMakeup.store(value > 0.5f);
            break;
        }
    };
    b.value = [](const Slot& slot, int index)
    {
        switch (index)
        {
        case 0:
            return slot.sustain.load();
        case 1:
            return slot.attack.load();
        case 2:
            return slot.release.load();
        case 3:
            return slot.blend.load();
        case 4:
            return slot.tone.load();
        case 5:
            return slot.level.load();
        case 6:
            return static_cast<float>(slot.ratio.load());
        default:
            return slot.autoMakeup.load() ? 1.0f : 0.0f;
        }
    };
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
    Setting s;
    s.sustain = rawOrZero(apvts, "sustain");
    s.attack = rawOrZero(apvts, "attack");
    s.release = rawOrZero(apvts, "release");
    s.blend = rawOrZero(apvts, "blend");
    s.tone = rawOrZero(apvts, "tone");
    s.level = rawOrZero(apvts, "level");
    s.ratio = std::clamp(static_cast<int>(std::lround(rawOrZero(apvts, "ratio"))), 0, 3);
    s.autoMakeup = rawOrZero(apvts, "auto") > 0.5f;
    return s;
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
        learnProgress.store(0.0f);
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

void CrovantAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    pedal.prepare(sampleRate, maxBlock);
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

    // Both slots' settings, the crossfade targets, the player's level and a learn command: on every block,
    // also one without samples, from the slots (never from the tree).
    pedal.engines[0].setSetting(slots[0].load(), false);
    pedal.engines[1].setSetting(slots[1].load(), false);
    pedal.setTargets(activeSlot.load(), bypassed.load());
    pedal.syncRefDb(refDb.load());
    switch (learnCommand.exchange(0))
    {
    case 1:
        pedal.engines[0].armCapture();
        break;
    case 2:
        pedal.engines[0].cancelCapture();
        break;
    default:
        break;
    }
}

void CrovantAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (outL != inL)
        std::copy_n(inL, n, outL);
    if (outR != inR)
        std::copy_n(inR, n, outR);
    float* channels[2] = {outL, outR};
    pedal.process(channels, 2, n);
}

void CrovantAudioProcessor::afterRender(juce::AudioBuffer<float>&, int, int, int) noexcept
{
    if (learnState.load() != 1)
        return;
    learnProgress.store(pedal.captureProgress());
    float level = 0.0f;
    if (pedal.takeLearnedLevel(level))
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
        const Setting s = slots[i].load();
        slot->setAttribute("sustain", static_cast<double>(s.sustain));
        slot->setAttribute("attack", static_cast<double>(s.attack));
        slot->setAttribute("release", static_cast<double>(s.release));
        slot->setAttribute("blend", static_cast<double>(s.blend));
        slot->setAttribute("tone", static_cast<double>(s.tone));
        slot->setAttribute("level", static_cast<double>(s.level));
        slot->setAttribute("ratio", s.ratio);
        slot->setAttribute("auto", s.autoMakeup ? 1 : 0);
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
    const Setting defaults;
    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto* e = block.getChildByName(kSlotTags[i]);
        if (e == nullptr)
            continue;
        // Each field on its own: a value that is not a finite number takes the field's default, so neither
        // engine is ever handed a NaN threshold.
        Slot& slot = slots[i];
        slot.sustain.store(finiteAttribute(*e, "sustain", 0.5f));
        slot.attack.store(finiteAttribute(*e, "attack", 0.5f));
        slot.release.store(finiteAttribute(*e, "release", 0.5f));
        slot.blend.store(finiteAttribute(*e, "blend", 0.5f));
        slot.tone.store(finiteAttribute(*e, "tone", 0.5f));
        slot.level.store(finiteAttribute(*e, "level", 0.5f));
        slot.ratio.store(std::clamp(e->getIntAttribute("ratio", defaults.ratio), 0, 3));
        slot.autoMakeup.store(e->getBoolAttribute("auto", true));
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
