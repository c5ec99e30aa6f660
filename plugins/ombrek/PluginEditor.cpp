#include "plugins/ombrek/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/PedalParams.h"
#include "pedal/TempoFaceKit.h"

#include <algorithm>
#include <cmath>

juce::AudioProcessorEditor* ombrek::OmbrekAudioProcessor::createEditor()
{
    return new ombrek_ui::OmbrekAudioProcessorEditor(*this);
}

namespace ombrek_ui
{
namespace
{
using ombrek::Param;

/** The knobs' top-left corners in pedal units, in knob order. */
constexpr std::array<juce::Point<int>, 6> kKnobPos{{{35, 310}, {148, 310}, {261, 310}, {35, 426}, {148, 426}, {261, 426}}};

constexpr std::size_t kFaultKnob = 0, kMixKnob = 5;
constexpr int kSplitChip = 2;

using tolvane::pedal::tempoface::alphaOf;
using tolvane::pedal::tempoface::fadeTo;
using tolvane::pedal::tempoface::plain;
} // namespace

//==============================================================================
tolvane::pedal::FacePolicy OmbrekAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = 380;
    p.height = 752;
    p.liveArea = kBedDamage;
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
    b.chipLight = col::rust2;
    b.chipText = col::rust3;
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
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::textColourOffId, col::label);
    presetsButton.setColour(juce::TextButton::buttonColourId, col::rust2);
    colourPresetBar(juce::Colour(0xff1a1610), juce::Colour(0xff322b21), col::ink);

    tolvane::pedal::tempoface::matchFactoryRowsOnly(bar);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], ombrek::kKnobs[i]);
    }
    const std::array<tolvane::widgets::SegSelector*, 3> rows{&shiftChips, &failChips, &duckChips};
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        tolvane::pedal::tempoface::addChoiceChips(*rows[r], ombrek::kParams[static_cast<std::size_t>(ombrek::kChoices[r])]);
        bindSelector(*rows[r], ombrek::kChoices[r]);
    }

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
    // The tree keeps the mix on its grid of 0.0005 with a float's error: 0.005 may read a hair above it.
    return tree.getParameter("mix") == nullptr || paramValue(Param::mix) <= kMixOff + 1.0e-6f;
}

bool OmbrekAudioProcessorEditor::failNone() const
{
    return tree.getParameter("fail") == nullptr || static_cast<int>(paramValue(Param::fail)) == 0;
}

void OmbrekAudioProcessorEditor::tapAt(double nowMs)
{
    tolvane::pedal::tempoface::tapIntoTempo(tapTempo, tree.getParameter("tempo"), proc.hostTempo(), nowMs);
}

void OmbrekAudioProcessorEditor::layoutControls()
{
    constexpr std::array<juce::Point<int>, 6> windowKnobs{{{45, 370}, {158, 370}, {271, 370}, {45, 486}, {158, 486}, {271, 486}}};
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(windowKnobs[i].x, windowKnobs[i].y, 64, 64);
    shiftChips.setBounds(36, 300, 96, 20);
    failChips.setBounds(142, 300, 96, 20);
    duckChips.setBounds(248, 300, 96, 20);
    prevButton.setBounds(54, 18, 26, 28);
    presetBox.setBounds(84, 18, 170, 28);
    nextButton.setBounds(258, 18, 26, 28);
    presetsButton.setBounds(292, 18, 78, 28);
    bypassFoot.setBounds(110, 637, 46, 46);
    tapSwitch.setBounds(224, 637, 46, 46);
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
    const bool host = proc.hostTempo();

    const int splitFaded = proc.getTotalNumOutputChannels() < 2 ? kSplitChip : -1;
    if (failChips.dimmedIndex != splitFaded)
    {
        failChips.dimmedIndex = splitFaded;
        failChips.repaint();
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
    if (const auto mask = dimmedMask(); mask != dimMask)
    {
        dimMask = mask;
        dropStaticCache();
        plan.whole = true;
    }

    followSelectors();

    const float level = proc.wetLevel(), phase = proc.beatPhase(), duck = proc.duckGain();
    const bool bedMoved = std::abs(level - wetLevel) > 0.004f || std::abs(phase - beatPhase) > 0.004f
                          || std::abs(duck - duckGain) > 0.004f;
    wetLevel = level;
    beatPhase = phase;
    duckGain = duck;

    const float target = bypassedNow ? 0.0f : std::clamp(proc.beatPulse(), 0.0f, 1.0f);
    const float before = beatPulse;
    beatPulse += (target - beatPulse) * 0.4f;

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
    tolvane::materials::Face face;
    face.body = tolvane::pedal::tempoface::bodyGradient(col::body1, col::body2, col::body3);
    face.scaleInk = col::rust2;
    // The static layer fills the body and its rust glows itself; the chrome adds sheen, screws, grain and bevel.
    face.paintBody = false;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, tapSwitch);
    return face;
}

void OmbrekAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const auto face = enclosure();
    tolvane::pedal::tempoface::paintBody(
        g, face.body,
        {juce::ColourGradient(col::rust2.withAlpha((juce::uint8)0x6b), 0.0f, 686.0f,
                              col::rust2.withAlpha((juce::uint8)0), 175.0f, 446.0f, true),
         juce::ColourGradient(col::rust3.withAlpha((juce::uint8)0x57), 360.0f, 686.0f,
                              col::rust3.withAlpha((juce::uint8)0), 250.0f, 501.0f, true)});
    tolvane::materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());

    // Rules either side of the centre, fading outwards.
    g.setGradientFill(juce::ColourGradient(col::rust2.withAlpha((juce::uint8)0), 90.0f, 77.0f, col::rust2, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(90.0f, 77.0f, 90.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(col::rust2, 180.0f, 77.0f, col::rust2.withAlpha((juce::uint8)0), 270.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 90.0f, 1.4f));

    drawSpaced(g, "LO-FI GLITCH", plain(8.5f), col::rustMid, 180.0f, 92.0f, 1.9f);

    // The display card.
    g.setColour(juce::Colour(0x4d000000));
    g.fillRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f);
    g.setColour(col::rust2.withAlpha((juce::uint8)0x38));
    g.drawRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f, 1.0f);
    g.setFont(plain(7.5f));
    g.setColour(col::faint);
    g.drawText("PASS", juce::Rectangle<float>(51.0f, 181.0f, 60.0f, 10.0f), juce::Justification::centredLeft, true);
    g.drawText("1 BEAT", juce::Rectangle<float>(249.0f, 181.0f, 60.0f, 10.0f), juce::Justification::centredRight, true);
    g.drawText("WHAT HAS SETTLED, AND WHERE THIS PASS IS", juce::Rectangle<float>(60.0f, 106.0f, 240.0f, 10.0f),
               juce::Justification::centred, true);

    drawSpaced(g, "SHIFT", plain(8.0f), col::onCard, 74.0f, 236.0f, 1.6f);
    drawSpaced(g, "FAIL", plain(8.0f), col::onCard, 180.0f, 236.0f, 1.6f);
    drawSpaced(g, "DUCK", plain(8.0f), col::onCard, 286.0f, 236.0f, 1.6f);
    drawSpaced(g, "MIX", plain(9.0f), col::onCard, 293.0f, 501.0f, 1.6f);

    drawSpaced(g, "BYPASS", plain(9.0f), col::rustMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "TEMPO", plain(9.0f), col::verd3, 237.0f, 642.0f, 2.0f);
    drawSpaced(g, "TAP", plain(7.0f), col::faint, 237.0f, 653.0f, 1.2f);

    paintMakerMark(g, col::onCard);
}

void OmbrekAudioProcessorEditor::paintKnobTexts(juce::Graphics& g) const
{
    using tolvane::light::drawSpaced;
    const bool dimWet = mixOff();
    const bool dimFault = failNone();
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const float a = (i == kFaultKnob && dimFault) || (i > kFaultKnob && i < kMixKnob && dimWet) ? kDimmed : 1.0f;
        const float cx = static_cast<float>(kKnobPos[i].x) + 32.0f;
        const float y = static_cast<float>(kKnobPos[i].y);
        if (i != kMixKnob) // the MIX caption never dims and stays in the cached layer
            drawSpaced(g, kParamLabels[i], plain(9.0f), alphaOf(col::onCard, a), cx, y + 75.0f, 1.6f);
        float v = paramValue(ombrek::kKnobs[i]);
        if (!std::isfinite(v))
            v = 0.0f;
        g.setFont(plain(9.0f));
        g.setColour(alphaOf(col::rustMid, a));
        g.drawText(juce::String(std::lround(100.0f * v)), juce::Rectangle<float>(cx - 26.0f, y + 78.0f, 52.0f, 11.0f),
                   juce::Justification::centred, true);
    }
}

void OmbrekAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    // The settled bed: the repeats' level, lowered while they are ducked.
    const float k = duckGain < 0.0f ? 0.35f : 0.35f + 0.65f * std::min(1.0f, duckGain);
    const float fill = std::clamp(wetLevel, 0.0f, 1.0f) * k;
    if (fill > 0.01f)
    {
        const float top = 172.0f - 46.0f * fill;
        g.setGradientFill(juce::ColourGradient(col::rust2.withAlpha((juce::uint8)0x6b), 56.0f, top,
                                               col::rust3.withAlpha((juce::uint8)0x99), 56.0f, 172.0f, false));
        g.fillRect(juce::Rectangle<float>(56.0f, top, 248.0f, 172.0f - top));
        g.setColour(col::rust2.withAlpha((juce::uint8)0x47));
        for (float y = 168.0f; y > top + 2.0f; y -= 6.5f)
            g.drawLine(58.0f, y, 302.0f, y, 0.8f);
        g.setColour(col::rust2.withAlpha((juce::uint8)0xd9));
        g.drawLine(56.0f, top, 304.0f, top, 1.4f);
    }

    // The beat marker.
    const float x = 56.0f + 248.0f * std::clamp(beatPhase, 0.0f, 1.0f);
    g.setColour(col::bone.withAlpha((juce::uint8)0x33));
    g.fillEllipse(x - 5.0f, 144.0f, 10.0f, 10.0f);
    g.setGradientFill(juce::ColourGradient(col::bone.withAlpha((juce::uint8)0xe6), x, 130.0f,
                                           col::rust1.withAlpha((juce::uint8)0x73), x, 168.0f, false));
    g.fillRoundedRectangle(x - 1.2f, 129.0f, 2.4f, 40.0f, 1.2f);

    if (g.getClipBounds().toFloat().intersects(kKnobTextLocal))
        paintKnobTexts(g);

    // The bypass lamp.
    const bool on = !bypassed();
    if (on)
        tolvane::light::ledBloomA(g, 123.0f, 564.0f, 16.5f, col::ledwhite, 0.85f);
    g.setColour(on ? col::ledwhite : juce::Colour(0xff342e26));
    g.fillEllipse(118.5f, 559.5f, 9.0f, 9.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(118.5f, 559.5f, 9.0f, 9.0f, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(119.58f, 560.58f, 3.06f, 3.06f);

    // The tempo lamp flashes on the beat, brighter with louder repeats.
    const float t = std::clamp((0.25f + 0.75f * wetLevel) * beatPulse, 0.0f, 1.0f);
    if (t > 0.01f)
    {
        g.setColour(alphaOf(col::verd2, 0.5f * t));
        g.fillEllipse(229.0f, 556.0f, 16.0f, 16.0f);
    }
    g.setColour(juce::Colour(0xff1d2b23).interpolatedWith(col::verd1, t));
    g.fillEllipse(232.5f, 559.5f, 9.0f, 9.0f);
}

} // namespace ombrek_ui
