#include "plugins/ombrek/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/state/PedalParams.h"
#include "pedal/face/TempoCardFace.h"

#include <algorithm>
#include <cmath>

namespace ombrek_ui
{
namespace
{
using ombrek::Param;

constexpr std::size_t kFaultKnob = 0;
using tolvane::pedal::tempoface::kMixKnob;
constexpr int kSplitChip = 2;

using tolvane::pedal::tempoface::fadeTo;
} // namespace

//==============================================================================
tolvane::pedal::FacePolicy OmbrekAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.liveArea = {}; // the tick repaints the bed itself, and only when it moved
    // The mix law changed: the presets move to a v2 file, made once from the older one with the mix halved.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        config.v2From = ombrek::OmbrekAudioProcessor::mixLaw();
        config.v2AbsentMix = 0.25;
    };
    return p;
}

tolvane::pedal::PedalBrand OmbrekAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "OMBREK";
    b.accent = col::rust2;
    b.ink = col::onCard;
    b.label = col::label;
    b.updatePalette = {col::rust3, col::rust2, col::rust3};
    b.lamp = kPowerDot;
    b.letteringSpacing = 4.0f;
    b.veil = juce::Colour(0x730e0b07);
    return b;
}

OmbrekAudioProcessorEditor::OmbrekAudioProcessorEditor(ombrek::OmbrekAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), proc(processor)
{
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a3226));
    colourPresetBar(juce::Colour(0xff1a1610), juce::Colour(0xff322b21), col::ink);

    tolvane::pedal::tempoface::matchFactoryRowsOnly(bar);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], ombrek::kKnobs[i]);
    }
    const std::array<std::unique_ptr<tolvane::widgets::SegChip>*, 3> rows{&shiftChips, &failChips, &duckChips};
    for (std::size_t r = 0; r < rows.size(); ++r)
        *rows[r] =
            bindChipRow(ombrek::kChoices[r],
                        tolvane::pedal::tempoface::choiceLabels(tolvane::pedal::specOf(ombrek::kChoices[r])), kTray);

    tapSwitch.onPress = [this] { tapAt(juce::Time::getMillisecondCounterHiRes()); };
    addAndMakeVisible(tapSwitch);

    shownBypassed = bypassed();
    shownMixOff = mixOff();
    shownFailNone = failNone();
    finishConstruction();
}

OmbrekAudioProcessorEditor::~OmbrekAudioProcessorEditor() = default;

bool OmbrekAudioProcessorEditor::mixOff() const
{
    return tolvane::pedal::tempoface::mixIsOff(tree);
}

bool OmbrekAudioProcessorEditor::failNone() const
{
    return pedalProcessor.parameter(Param::fail) == nullptr || static_cast<int>(paramValue(Param::fail)) == 0;
}

void OmbrekAudioProcessorEditor::tapAt(double nowMs)
{
    tolvane::pedal::tempoface::tapIntoTempo(tapTempo, pedalProcessor.parameter(Param::tempo),
                                            proc.readings().hostTempo.load(std::memory_order_relaxed), nowMs);
}

void OmbrekAudioProcessorEditor::layoutControls()
{
    tolvane::pedal::tempoface::placeCardFace(*this, knobs, tapSwitch);
    for (const auto& [row, bounds] : {std::pair{shiftChips.get(), juce::Rectangle<int>(36, 300, 96, 20)},
                                      std::pair{failChips.get(), juce::Rectangle<int>(142, 300, 96, 20)},
                                      std::pair{duckChips.get(), juce::Rectangle<int>(248, 300, 96, 20)}})
        if (row != nullptr)
            row->setBounds(bounds);
}

std::uint64_t OmbrekAudioProcessorEditor::dimmedMask() const
{
    return tolvane::pedal::tempoface::dimmedMask(knobs, tapSwitch);
}

void OmbrekAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool bypassedNow = bypassed();
    const bool mixIsOff = mixOff();
    const bool noFaults = failNone();
    const bool host = proc.readings().hostTempo.load(std::memory_order_relaxed);

    const int splitFaded = proc.getTotalNumOutputChannels() < 2 ? kSplitChip : -1;
    if (failChips != nullptr && failChips->dimmedIndex != splitFaded)
    {
        failChips->dimmedIndex = splitFaded;
        failChips->repaint();
    }

    if (!shownValid || bypassedNow != shownBypassed || mixIsOff != shownMixOff || noFaults != shownFailNone
        || host != shownHostTempo)
    {
        shownValid = true;
        shownBypassed = bypassedNow;
        shownMixOff = mixIsOff;
        shownFailNone = noFaults;
        shownHostTempo = host;
        for (std::size_t i = 1; i < kMixKnob; ++i)
            fadeTo(knobs[i], mixIsOff ? kDimmed : 1.0f);
        fadeTo(shiftChips, mixIsOff ? kDimmed : 1.0f);
        fadeTo(duckChips, mixIsOff ? kDimmed : 1.0f);
        fadeTo(knobs[kFaultKnob], noFaults ? kDimmed : 1.0f);
        fadeTo(failChips, 1.0f);
        fadeTo(tapSwitch, host ? kHostTempoAlpha : 1.0f);
        plan.whole = true;
    }
    // The enclosure draws each knob's well and foot at its opacity, so the cached layer follows the mask.
    followDimMask(dimmedMask(), plan);

    const auto& shown = proc.readings();
    const float level = shown.wetLevel.load(std::memory_order_relaxed);
    const float phase = shown.beatPhase.load(std::memory_order_relaxed);
    const float duck = shown.duckGain.load(std::memory_order_relaxed);
    const bool bedMoved = std::abs(level - wetLevel) > 0.004f || std::abs(phase - beatPhase) > 0.004f
                          || std::abs(duck - duckGain) > 0.004f;
    wetLevel = level;
    beatPhase = phase;
    duckGain = duck;

    const float target = bypassedNow ? 0.0f : std::clamp(shown.beatPulse.load(std::memory_order_relaxed), 0.0f, 1.0f);
    const float before = beatPulse;
    tolvane::dsp::glide(beatPulse, target, 0.4f);

    if (plan.whole)
        return;
    const auto bounds = getLocalBounds();
    if (bedMoved && !bypassedNow)
        tolvane::pedal::tempoface::addDamage(plan, kBedDamage, bounds);
    if (std::abs(beatPulse - before) > 0.002f)
        tolvane::pedal::tempoface::addDamage(plan, kLedDamage, bounds);
}

//==============================================================================
// Drawing

tolvane::materials::Face OmbrekAudioProcessorEditor::enclosure() const
{
    // The static layer fills the body and its rust glows itself; the chrome adds sheen, screws, grain and bevel.
    return tolvane::pedal::tempoface::cardEnclosure(
        tolvane::pedal::tempoface::bodyGradient(col::body1, col::body2, col::body3), col::rust2, knobs,
        [this](const tolvane::widgets::TypeableSlider& knob) { return knobWell(knob); }, *this,
        {&bypassFoot, &tapSwitch});
}

void OmbrekAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    const auto face = enclosure();
    tolvane::pedal::tempoface::paintCardBody(
        g, face,
        {tolvane::pedal::tempoface::cornerBloom(col::rust2, 0x6b, 0.0f, {175.0f, 446.0f}),
         tolvane::pedal::tempoface::cornerBloom(col::rust3, 0x57, 360.0f, {250.0f, 501.0f})});
    tolvane::pedal::tempoface::paintCardPrint(g, {.accent = col::rust2,
                                                  .ink = col::onCard,
                                                  .readout = col::rustMid,
                                                  .tempoInk = col::verd3,
                                                  .faint = col::faint,
                                                  .subtitle = "LO-FI GLITCH",
                                                  .cardTitle = "WHAT HAS SETTLED, AND WHERE THIS PASS IS",
                                                  .cardLeft = "PASS",
                                                  .cardRight = "1 BEAT",
                                                  .rows = {"SHIFT", "FAIL", "DUCK"}});

    paintMakerMark(g, col::onCard);
}

void OmbrekAudioProcessorEditor::paintKnobTexts(juce::Graphics& g) const
{
    const bool dimWet = mixOff();
    const bool dimFault = failNone();
    tolvane::pedal::tempoface::paintKnobReadouts(
        g, kParamLabels, col::onCard, col::rustMid,
        [&](std::size_t i)
        { return (i == kFaultKnob && dimFault) || (i > kFaultKnob && i < kMixKnob && dimWet) ? kDimmed : 1.0f; },
        [this](std::size_t i)
        {
            const float v = paramValue(ombrek::kKnobs[i]);
            return juce::String(std::lround(100.0f * (std::isfinite(v) ? v : 0.0f)));
        });
}

void OmbrekAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    // The settled bed: the repeats' level, lowered while they are ducked.
    tolvane::pedal::tempoface::paintCardLevel(g, wetLevel, duckGain, col::rust2, col::rust3);

    // The beat marker.
    tolvane::pedal::tempoface::paintCardMarker(g, std::clamp(beatPhase, 0.0f, 1.0f), col::bone, col::rust1);

    if (g.getClipBounds().toFloat().intersects(kKnobTextLocal))
        paintKnobTexts(g);

    tolvane::pedal::tempoface::paintBypassLamp(g, !bypassed(), col::ledwhite);

    // The tempo lamp flashes on the beat, brighter with louder repeats.
    tolvane::pedal::tempoface::paintTempoLamp(g, (0.25f + 0.75f * wetLevel) * beatPulse, col::verd2,
                                              juce::Colour(0xff1d2b23), col::verd1);
}

} // namespace ombrek_ui
