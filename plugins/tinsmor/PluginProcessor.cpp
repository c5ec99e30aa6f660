#include "plugins/tinsmor/PluginProcessor.h"

#include "dsp/Engine.h"
#include "framework/text/EnvironmentVariable.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace tinsmor
{
namespace
{
using Legacy = TinsmorChorus::Params::Legacy;

const juce::Identifier kStateVersion{"tinsmorState"};
const juce::Identifier kLegacyWidth{"legacyWidth"};
const juce::Identifier kLegacyWear{"legacyWear"};
const juce::Identifier kLegacyRock{"legacyRock"};
const juce::Identifier kLegacyVoice{"legacyVoice"};
const juce::Identifier kLegacyBlendRate{"legacyBlendRate"};

/** The six controls the legacy values are tied to: a change of any of them may drop one. */
constexpr std::array kListened{Param::blend, Param::rate, Param::spread, Param::warp, Param::character, Param::cavern};

/** The controls the older pedal lacked; an older state gets each at its default, which sounds as that pedal did. */
constexpr std::array kNewSinceOlder{Param::rate, Param::warp, Param::cavern, Param::space, Param::mix, Param::bloom};

using tolvane::pedal::idText;
using tolvane::pedal::specOf;

// The legacy word: width and wear as knob-grid steps plus one (0 = none) in 11 bits each, the three flags, and
// the restore generation in the upper 32 bits.
constexpr std::uint64_t kCodeMask = 0x7ff;
constexpr int kWearShift = 11;
constexpr int kRockBit = 22, kVoiceBit = 23, kBlendRateBit = 24;
constexpr std::uint64_t kValueMask = (std::uint64_t{1} << 32) - 1;

std::uint64_t gridCode(float value) noexcept
{
    if (!(value >= 0.0f))
        return 0;
    return static_cast<std::uint64_t>(std::lround(std::min(value, 1.0f) * 1000.0f)) + 1;
}

float fromGridCode(std::uint64_t code) noexcept
{
    return code == 0 ? -1.0f : static_cast<float>(code - 1) * 0.001f;
}

std::uint64_t encode(const Legacy& legacy) noexcept
{
    return gridCode(legacy.width) | gridCode(legacy.wear) << kWearShift | std::uint64_t{legacy.rock} << kRockBit |
           std::uint64_t{legacy.voice} << kVoiceBit | std::uint64_t{legacy.blendRate} << kBlendRateBit;
}

Legacy decode(std::uint64_t word) noexcept
{
    Legacy legacy;
    legacy.width = fromGridCode(word & kCodeMask);
    legacy.wear = fromGridCode(word >> kWearShift & kCodeMask);
    legacy.rock = (word >> kRockBit & 1) != 0;
    legacy.voice = (word >> kVoiceBit & 1) != 0;
    legacy.blendRate = (word >> kBlendRateBit & 1) != 0;
    return legacy;
}

bool present(const Legacy& legacy) noexcept
{
    return legacy.width >= 0.0f || legacy.wear >= 0.0f || legacy.rock || legacy.voice || legacy.blendRate;
}

/** A legacy knob value kept on the grid, or -1 for none. */
float legacyKnob(double value) noexcept
{
    return value >= 0.0 ? TinsmorAudioProcessor::snapped(static_cast<float>(value)) : -1.0f;
}

juce::XmlElement* paramChild(juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator("PARAM"))
        if (child->getStringAttribute("id") == id)
            return child;
    return nullptr;
}

/** An older state (no version attribute): the removed controls become legacy values on the root, the new
    controls get the values that sound as the older pedal did. */
void migrateOlder(juce::XmlElement& root)
{
    const auto value = [&root](const juce::String& id, double fallback)
    {
        const juce::XmlElement* child = paramChild(root, id);
        return child != nullptr ? child->getDoubleAttribute("value", fallback) : fallback;
    };
    // A control the older state lacks reads its default; the removed ones read what the older pedal started at.
    const auto current = [&value](Param p) { return value(idText(p), static_cast<double>(specOf(p).defaultValue)); };
    const float blend = TinsmorAudioProcessor::snapped(static_cast<float>(current(Param::blend)));
    const float width = TinsmorAudioProcessor::snapped(static_cast<float>(value("width", 0.5)));
    const float spread = TinsmorAudioProcessor::snapped(static_cast<float>(current(Param::spread)));
    const float wear = TinsmorAudioProcessor::snapped(static_cast<float>(value("wear", 0.35)));
    const double characterValue = current(Param::character);
    const long character = std::isfinite(characterValue) ? std::lround(std::clamp(characterValue, -1e6, 1e6)) : 1;
    const double rock = value("rock", 0.0);

    for (const char* gone : {"width", "wear", "rock"})
        while (juce::XmlElement* child = paramChild(root, gone))
            root.removeChildElement(child, true);
    for (const Param p : kNewSinceOlder)
    {
        juce::XmlElement* child = paramChild(root, idText(p));
        if (child == nullptr)
        {
            child = root.createNewChildElement("PARAM");
            child->setAttribute("id", idText(p));
        }
        child->setAttribute("value", static_cast<double>(specOf(p).defaultValue));
    }

    root.setAttribute(kStateVersion, 2);
    if (spread != width)
        root.setAttribute(kLegacyWidth, static_cast<double>(width));
    if (character >= 2)
        root.setAttribute(kLegacyWear, static_cast<double>(wear));
    if (rock > 0.5)
        root.setAttribute(kLegacyRock, 1);
    if (character > 0)
        root.setAttribute(kLegacyVoice, 1);
    if (blend > 0.5f)
        root.setAttribute(kLegacyBlendRate, 1);
}

bool moved(float a, float b) noexcept
{
    return !(std::fabs(a - b) <= 1e-6f);
}
} // namespace

TinsmorAudioProcessor::TinsmorAudioProcessor()
    : PedalShell({"Tinsmor", TOLVANE_PEDAL_VERSION, kParams,
                  tolvane::pedal::makePrograms(kParams, tinsmor_ui::kFactoryPresets),
                  tolvane::pedal::BypassMode::engine, 12.0},
                 tolvane::pedal::MonoFold::left)
{
    for (const Param p : kListened)
        apvts.addParameterListener(idText(p), this);
}

TinsmorAudioProcessor::~TinsmorAudioProcessor()
{
    for (const Param p : kListened)
        apvts.removeParameterListener(idText(p), this);
}

// ---------------------------------------------------------------------------------------------------------------
// Values, legacy values and the state (message thread, except dropMovedLegacy)

float TinsmorAudioProcessor::snapped(float value) noexcept
{
    const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    return std::clamp(std::floor(v / 0.001f + 0.5f) * 0.001f, 0.0f, 1.0f);
}

Legacy TinsmorAudioProcessor::legacyNow() const noexcept
{
    return decode(legacyWord.load(std::memory_order_acquire));
}

ControlSnapshot TinsmorAudioProcessor::controlsNow() const
{
    ControlSnapshot s;
    s.blend = rawValue(Param::blend).load();
    s.rate = rawValue(Param::rate).load();
    s.spread = rawValue(Param::spread).load();
    s.warp = rawValue(Param::warp).load();
    s.character = static_cast<int>(std::lround(rawValue(Param::character).load()));
    s.cavern = static_cast<int>(std::lround(rawValue(Param::cavern).load()));
    return s;
}

tinsmor_state::V05 TinsmorAudioProcessor::valuesNow() const
{
    tinsmor_state::V05 v;
    v.blend = rawValue(Param::blend).load();
    v.rate = rawValue(Param::rate).load();
    v.spread = rawValue(Param::spread).load();
    v.warp = rawValue(Param::warp).load();
    v.space = rawValue(Param::space).load();
    v.mix = rawValue(Param::mix).load();
    v.mode = static_cast<int>(std::lround(rawValue(Param::mode).load()));
    v.character = static_cast<int>(std::lround(rawValue(Param::character).load()));
    v.cavern = static_cast<int>(std::lround(rawValue(Param::cavern).load()));
    v.bloom = rawValue(Param::bloom).load() > 0.5f;
    const Legacy legacy = legacyNow();
    v.legacyWidth = legacy.width;
    v.legacyWear = legacy.wear;
    v.legacyRock = legacy.rock;
    v.legacyVoice = legacy.voice;
    v.legacyBlendRate = legacy.blendRate;
    return v;
}

void TinsmorAudioProcessor::settle(const Legacy& legacy)
{
    const ControlSnapshot now = controlsNow();
    snapBlend.store(now.blend);
    snapRate.store(now.rate);
    snapSpread.store(now.spread);
    snapWarp.store(now.warp);
    snapCharacter.store(now.character);
    snapCavern.store(now.cavern);
    // A new generation: a drop computed against the values before this one can no longer land.
    const std::uint64_t generation = (legacyWord.load() >> 32) + 1;
    legacyWord.store(encode(legacy) | generation << 32, std::memory_order_release);
}

void TinsmorAudioProcessor::applyValues(const tinsmor_state::V05& values)
{
    restoreDepth.fetch_add(1);
    const auto set = [this](Param p, float plain)
    {
        auto* target = parameter(p);
        target->setValueNotifyingHost(target->convertTo0to1(plain));
    };
    const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    set(Param::blend, unit(values.blend));
    set(Param::rate, unit(values.rate));
    set(Param::spread, unit(values.spread));
    set(Param::warp, unit(values.warp));
    set(Param::space, unit(values.space));
    set(Param::mix, unit(values.mix));
    set(Param::mode, static_cast<float>(std::clamp(values.mode, 0, 9)));
    set(Param::character, static_cast<float>(std::clamp(values.character, 0, 2)));
    set(Param::cavern, static_cast<float>(std::clamp(values.cavern, 0, 2)));
    set(Param::bloom, values.bloom ? 1.0f : 0.0f);

    Legacy legacy;
    legacy.width = legacyKnob(values.legacyWidth);
    legacy.wear = legacyKnob(values.legacyWear);
    legacy.rock = values.legacyRock;
    legacy.voice = values.legacyVoice;
    legacy.blendRate = values.legacyBlendRate;
    settle(legacy);
    jumpPending.store(true);
    restoreDepth.fetch_sub(1);
}

void TinsmorAudioProcessor::applyProgram(int index)
{
    applyValues(tinsmor_state::V05::factory(index));
}

bool TinsmorAudioProcessor::matchesFactoryPreset(int index) const
{
    if (index < 0 || index > 15)
        return false;
    const tinsmor_state::V05 now = valuesNow();
    if (now.hasLegacy())
        return false;
    const tinsmor_state::V05 row = tinsmor_state::V05::factory(index);
    const std::array<std::pair<float, float>, 6> knobs{{{now.blend, row.blend},
                                                        {now.rate, row.rate},
                                                        {now.spread, row.spread},
                                                        {now.warp, row.warp},
                                                        {now.space, row.space},
                                                        {now.mix, row.mix}}};
    for (const auto& [a, b] : knobs)
        if (!(std::fabs(a - b) <= 0.004f))
            return false;
    return now.mode == row.mode && now.character == row.character && now.cavern == row.cavern && now.bloom == row.bloom;
}

void TinsmorAudioProcessor::dropMovedLegacy() noexcept
{
    if (restoreDepth.load() > 0)
        return;
    std::uint64_t word = legacyWord.load(std::memory_order_acquire);
    const Legacy legacy = decode(word);
    if (!present(legacy))
        return;

    const float blend = rawValue(Param::blend).load(std::memory_order_relaxed);
    const float rate = rawValue(Param::rate).load(std::memory_order_relaxed);
    const float spread = rawValue(Param::spread).load(std::memory_order_relaxed);
    const float warp = rawValue(Param::warp).load(std::memory_order_relaxed);
    const long character = std::lround(rawValue(Param::character).load(std::memory_order_relaxed));
    const long cavern = std::lround(rawValue(Param::cavern).load(std::memory_order_relaxed));
    const bool spreadMoved = moved(spread, snapSpread.load());
    const bool warpMoved = moved(warp, snapWarp.load());
    const bool blendRateMoved = moved(blend, snapBlend.load()) || moved(rate, snapRate.load());
    const bool characterChanged = character != snapCharacter.load();
    const bool cavernChanged = cavern != snapCavern.load();
    if (restoreDepth.load() > 0)
        return;

    Legacy kept = legacy;
    if (spreadMoved)
        kept.width = -1.0f;
    if (warpMoved || characterChanged)
        kept.wear = -1.0f;
    if (cavernChanged)
        kept.rock = false;
    if (characterChanged)
        kept.voice = false;
    if (blendRateMoved)
        kept.blendRate = false;
    const std::uint64_t next = (word & ~kValueMask) | encode(kept);
    if (next != word)
        legacyWord.compare_exchange_strong(word, next, std::memory_order_acq_rel);
}

void TinsmorAudioProcessor::parameterChanged(const juce::String&, float)
{
    dropMovedLegacy();
}

void TinsmorAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreDepth.fetch_add(1);
    PedalProcessor::setStateInformation(data, sizeInBytes);
    restoreDepth.fetch_sub(1);
}

tolvane::pedal::StateHooks TinsmorAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    hooks.form = tolvane::pedal::XmlTextForm::wrapped;
    hooks.decorate = [this](juce::XmlElement& root)
    {
        root.setAttribute(kStateVersion, 2);
        for (const auto& id : {kLegacyWidth, kLegacyWear, kLegacyRock, kLegacyVoice, kLegacyBlendRate})
            root.removeAttribute(id);
        const Legacy legacy = legacyNow();
        if (legacy.width >= 0.0f)
            root.setAttribute(kLegacyWidth, static_cast<double>(legacy.width));
        if (legacy.wear >= 0.0f)
            root.setAttribute(kLegacyWear, static_cast<double>(legacy.wear));
        if (legacy.rock)
            root.setAttribute(kLegacyRock, 1);
        if (legacy.voice)
            root.setAttribute(kLegacyVoice, 1);
        if (legacy.blendRate)
            root.setAttribute(kLegacyBlendRate, 1);
    };
    hooks.migrate = [](juce::XmlElement& root)
    {
        if (!root.hasAttribute(kStateVersion.toString()))
            migrateOlder(root);
    };
    hooks.afterReplace = [this](const juce::XmlElement& root)
    {
        Legacy legacy;
        legacy.width = legacyKnob(root.getDoubleAttribute(kLegacyWidth, -1.0));
        legacy.wear = legacyKnob(root.getDoubleAttribute(kLegacyWear, -1.0));
        legacy.rock = root.getIntAttribute(kLegacyRock, 0) != 0;
        legacy.voice = root.getIntAttribute(kLegacyVoice, 0) != 0;
        legacy.blendRate = root.getIntAttribute(kLegacyBlendRate, 0) != 0;
        settle(legacy);
        jumpPending.store(true);
    };
    return hooks;
}

// ---------------------------------------------------------------------------------------------------------------
// Preparing and the block

void TinsmorAudioProcessor::prepared(double, int)
{
    // Set at all, even empty, counts.
    parkImageFlag = tolvane::environmentVariable("TOLVANE_QC_PARK_IMAGE").has_value();
}

bool TinsmorAudioProcessor::bypassRequested() const noexcept
{
    return hostBypass || PedalProcessor::bypassRequested();
}

bool TinsmorAudioProcessor::limiterMayRun() const noexcept
{
    // The fade-out and the room's tail still sound through the limiter.
    return !bypassRequested() || engine().fadingOut;
}

void TinsmorAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypass = true;
    processBlock(buffer, midi);
    hostBypass = false;
}

void TinsmorAudioProcessor::readParams(TinsmorPedal::Params& p) noexcept
{
    p.bypass = bypassRequested();
    p.jump = false;
    if (engine().passesThrough(p.bypass))
        return; // a settings jump stays pending until the pedal runs again

    dropMovedLegacy();
    p.blend = blockValue(Param::blend);
    p.rate = blockValue(Param::rate);
    p.spread = blockValue(Param::spread);
    p.warp = blockValue(Param::warp);
    p.mode = blockIndex(Param::mode);
    p.character = blockIndex(Param::character);
    p.cavern = blockIndex(Param::cavern);
    p.space = blockValue(Param::space);
    p.mix = blockValue(Param::mix);
    p.bloom = blockValue(Param::bloom) > 0.5f;
    p.legacy = legacyNow();
    p.parkImage = getTotalNumOutputChannels() < 2 || parkImageFlag;

    p.syncRatio = 0.0f;
    p.syncPpq = -1.0;
    if (p.rate >= kSyncZone)
    {
        double bpm = 120.0;
        if (juce::AudioPlayHead* head = getPlayHead())
            if (const auto position = head->getPosition())
            {
                if (const auto hostBpm = position->getBpm(); hostBpm && *hostBpm > 0.0)
                    bpm = *hostBpm;
                if (const auto ppq = position->getPpqPosition(); ppq && position->getIsPlaying())
                    p.syncPpq = *ppq;
            }
        p.syncRatio = bpm < 20.0 ? 1.0f / 6.0f : static_cast<float>(std::min(bpm, 300.0) / 120.0);
    }

    p.jump = jumpPending.exchange(false);
}

} // namespace tinsmor
