#include "plugins/kestrum/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/PedalParams.h"
#include "pedal/TempoFaceKit.h"

#include <algorithm>
#include <cmath>

juce::AudioProcessorEditor* kestrum::KestrumAudioProcessor::createEditor()
{
    return new kestrum_ui::KestrumAudioProcessorEditor(*this);
}

namespace kestrum_ui
{
namespace
{
using kestrum::Param;

/** The knobs' top-left corners in pedal units, in knob order. */
constexpr std::array<juce::Point<int>, 6> kKnobPos{{{35, 310}, {148, 310}, {261, 310}, {35, 426}, {148, 426}, {261, 426}}};
constexpr std::size_t kClockKnob = 0, kMixKnob = 5;

/** The strip's span in pedal units: the present at its right end, 32 seconds ago at its left. */
constexpr float kStripLeft = 56.0f, kStripRight = 304.0f, kStripWidth = kStripRight - kStripLeft;

using tolvane::pedal::tempoface::alphaOf;
using tolvane::pedal::tempoface::fadeTo;
using tolvane::pedal::tempoface::plain;
} // namespace

const char* clockCaption(float value)
{
    const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 10.0f) : 0.0f;
    return kestrum::KestrumEngine::clockLabel(static_cast<int>(v));
}

//==============================================================================
tolvane::pedal::FacePolicy KestrumAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = 380;
    p.height = 752;
    p.liveArea = kStripDamage;
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        config.v2From = kestrum::KestrumAudioProcessor::mixLaw();
        config.v2AbsentMix = 0.25;
    };
    return p;
}

tolvane::pedal::PedalBrand KestrumAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "KESTRUM";
    b.accent = col::verd2;
    b.ink = col::onCard;
    b.label = col::label;
    b.chipLight = col::verd2;
    b.chipText = col::verd3;
    b.lamp = kPowerDot;
    b.letteringSpacing = 3.4f;
    b.veil = juce::Colour(0x730e0b07);
    return b;
}

KestrumAudioProcessorEditor::KestrumAudioProcessorEditor(kestrum::KestrumAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), proc(processor)
{
    playheads.fill(-1.0f);
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::textColourOffId, col::label);
    presetsButton.setColour(juce::TextButton::buttonColourId, col::verd2);
    colourPresetBar(juce::Colour(0xff101614), juce::Colour(0xff22302b), col::ink);

    tolvane::pedal::tempoface::matchFactoryRowsOnly(bar);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kestrum::kKnobs[i]);
    }
    knobs[kClockKnob].rawEntry = true;

    const std::array<tolvane::widgets::SegSelector*, 3> rows{&playChips, &stackChips, &routeChips};
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        tolvane::pedal::tempoface::addChoiceChips(*rows[r], kestrum::kParams[static_cast<std::size_t>(kestrum::kChoices[r])]);
        bindSelector(*rows[r], kestrum::kChoices[r]);
    }
    playChips.items.clear();
    for (const char* glyph : {"@fwd", "@rev", "@both"})
        playChips.items.add(glyph);

    tapSwitch.onPress = [this] { tapAt(juce::Time::getMillisecondCounterHiRes()); };
    addAndMakeVisible(tapSwitch);

    shownBypassed = bypassed();
    shownMixOff = mixOff();
    finishConstruction();
}

KestrumAudioProcessorEditor::~KestrumAudioProcessorEditor() = default;

bool KestrumAudioProcessorEditor::mixOff() const
{
    // The tree keeps the mix on its grid of 0.0005 with a float's error: 0.005 may read a hair above it.
    return tree.getParameter("mix") == nullptr || paramValue(Param::mix) <= kMixOff + 1.0e-6f;
}

void KestrumAudioProcessorEditor::tapAt(double nowMs)
{
    tolvane::pedal::tempoface::tapIntoTempo(tapTempo, tree.getParameter("tempo"), proc.hostTempo(), nowMs);
}

void KestrumAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i].x + 10, kKnobPos[i].y + 60, 64, 64);
    playChips.setBounds(36, 300, 96, 20);
    stackChips.setBounds(142, 300, 96, 20);
    routeChips.setBounds(248, 300, 96, 20);
    prevButton.setBounds(54, 18, 26, 28);
    presetBox.setBounds(84, 18, 170, 28);
    nextButton.setBounds(258, 18, 26, 28);
    presetsButton.setBounds(292, 18, 78, 28);
    bypassFoot.setBounds(110, 637, 46, 46);
    tapSwitch.setBounds(224, 637, 46, 46);
}

std::uint64_t KestrumAudioProcessorEditor::dimmedMask() const
{
    return tolvane::pedal::tempoface::dimmedMask(knobs, tapSwitch);
}

void KestrumAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool bypassedNow = bypassed();
    const bool mixIsOff = mixOff();
    const bool host = proc.hostTempo();

    if (!shownValid || bypassedNow != shownBypassed || mixIsOff != shownMixOff || host != shownHostTempo)
    {
        shownValid = true;
        shownBypassed = bypassedNow;
        shownMixOff = mixIsOff;
        shownHostTempo = host;
        for (std::size_t i = 0; i < kMixKnob; ++i)
            fadeTo(knobs[i], mixIsOff ? kDimmed : 1.0f);
        for (auto* row : {&playChips, &stackChips, &routeChips})
            fadeTo(*row, mixIsOff ? kDimmed : 1.0f);
        fadeTo(tapSwitch, host ? kHostTempoAlpha : 1.0f);
        plan.whole = true;
    }
    if (const auto mask = dimmedMask(); mask != dimMask)
    {
        dimMask = mask;
        dropStaticCache();
        plan.whole = true;
    }

    followSelectors();

    bool stripMoved = false;
    for (int v = 0; v < kestrum::KestrumAudioProcessor::kVoices; ++v)
    {
        const float head = proc.playhead(v);
        const auto at = static_cast<std::size_t>(v);
        if (std::abs(head - playheads[at]) > 0.0005f)
            stripMoved = true;
        playheads[at] = head;
    }
    const float fill = proc.reachFill();
    if (std::abs(fill - reachFill) > 0.0005f)
        stripMoved = true;
    reachFill = fill;

    // The tempo lamp lights with each new fragment and fades between them.
    const float before = lampLevel;
    const float flash = bypassedNow ? 0.0f : std::clamp(proc.flash(), 0.0f, 1.0f);
    lampLevel = std::max(flash, lampLevel * 0.8f);
    if (lampLevel < 0.005f)
        lampLevel = 0.0f;

    if (plan.whole)
        return;
    const auto bounds = getLocalBounds();
    if (stripMoved)
        tolvane::pedal::tempoface::addDamage(plan, kStripDamage, bounds);
    if (std::abs(lampLevel - before) > 0.002f)
        tolvane::pedal::tempoface::addDamage(plan, kLedDamage, bounds);
}

//==============================================================================
// Drawing

tolvane::materials::Face KestrumAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face;
    face.body = tolvane::pedal::tempoface::bodyGradient(col::body1, col::body2, col::body3);
    face.scaleInk = col::verd2;
    face.paintBody = false;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, tapSwitch);
    return face;
}

void KestrumAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const auto face = enclosure();
    tolvane::pedal::tempoface::paintBody(
        g, face.body,
        {juce::ColourGradient(col::verd2.withAlpha((juce::uint8)0x61), 0.0f, 686.0f,
                              col::verd2.withAlpha((juce::uint8)0), 175.0f, 481.0f, true),
         juce::ColourGradient(col::verd3.withAlpha((juce::uint8)0x47), 360.0f, 686.0f,
                              col::verd3.withAlpha((juce::uint8)0), 165.0f, 506.0f, true)});
    tolvane::materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());

    g.setGradientFill(juce::ColourGradient(col::verd2.withAlpha((juce::uint8)0), 90.0f, 77.0f, col::verd2, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(90.0f, 77.0f, 90.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(col::verd2, 180.0f, 77.0f, col::verd2.withAlpha((juce::uint8)0), 270.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 90.0f, 1.4f));

    drawSpaced(g, "FRAGMENT SAMPLER", plain(8.5f), col::verdMid, 180.0f, 92.0f, 1.9f);

    // The strip card.
    g.setColour(juce::Colour(0x4d000000));
    g.fillRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f);
    g.setColour(col::verd2.withAlpha((juce::uint8)0x38));
    g.drawRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f, 1.0f);
    g.setFont(plain(7.5f));
    g.setColour(col::faint);
    g.drawText("32 s AGO", juce::Rectangle<float>(51.0f, 181.0f, 60.0f, 10.0f), juce::Justification::centredLeft, true);
    g.drawText("NOW", juce::Rectangle<float>(269.0f, 181.0f, 40.0f, 10.0f), juce::Justification::centredRight, true);
    g.drawText("WHAT IT IS PLAYING BACK, AND FROM WHERE", juce::Rectangle<float>(60.0f, 106.0f, 240.0f, 10.0f),
               juce::Justification::centred, true);

    drawSpaced(g, "PLAY", plain(8.0f), col::onCard, 74.0f, 236.0f, 1.6f);
    drawSpaced(g, "STACK", plain(8.0f), col::onCard, 180.0f, 236.0f, 1.6f);
    drawSpaced(g, "ROUTE", plain(8.0f), col::onCard, 286.0f, 236.0f, 1.6f);
    drawSpaced(g, "MIX", plain(9.0f), col::onCard, 293.0f, 501.0f, 1.6f);

    drawSpaced(g, "BYPASS", plain(9.0f), col::verdMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "TEMPO", plain(9.0f), col::rust1, 237.0f, 642.0f, 2.0f);
    drawSpaced(g, "TAP", plain(7.0f), col::faint, 237.0f, 653.0f, 1.2f);

    paintMakerMark(g, col::onCard);
}

void KestrumAudioProcessorEditor::paintKnobTexts(juce::Graphics& g) const
{
    using tolvane::light::drawSpaced;
    const float m = mixOff() ? kDimmed : 1.0f;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const float a = i == kMixKnob ? 1.0f : m;
        const float cx = static_cast<float>(kKnobPos[i].x) + 32.0f;
        const float baseline = static_cast<float>(kKnobPos[i].y) + 75.0f;
        if (i != kMixKnob)
            drawSpaced(g, kParamLabels[i], plain(9.0f), alphaOf(col::onCard, a), cx, baseline, 1.6f);
        float v = paramValue(kestrum::kKnobs[i]);
        if (!std::isfinite(v))
            v = 0.0f;
        const juce::String text = i == kClockKnob ? juce::String(clockCaption(v))
                                                  : juce::String(static_cast<int>(std::nearbyint(100.0f * v)));
        g.setFont(plain(9.0f));
        g.setColour(alphaOf(col::verdMid, a));
        g.drawText(text, juce::Rectangle<float>(cx - 26.0f, baseline + 3.0f, 52.0f, 11.0f), juce::Justification::centred, true);
    }
}

void KestrumAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    // The reach's span of the memory, measured back from the present at the right end.
    if (const float f = reachFill; f > 0.001f)
    {
        const float x = f > 1.0f ? kStripLeft : (f < 0.02f ? 299.04f : kStripRight - kStripWidth * f);
        g.setGradientFill(juce::ColourGradient(col::verd2.withAlpha((juce::uint8)0x33), kStripRight, 126.0f,
                                               col::verd2.withAlpha((juce::uint8)0x05), x, 126.0f, false));
        g.fillRect(juce::Rectangle<float>(x, 126.0f, kStripRight - x, 46.0f));
        g.setColour(col::verd2.withAlpha((juce::uint8)0x59));
        g.drawLine(x, 126.0f, x, 172.0f, 1.0f);
    }
    g.setColour(col::bone.withAlpha((juce::uint8)0x8c));
    g.drawLine(kStripRight, 128.0f, kStripRight, 170.0f, 1.6f);

    for (const float p : playheads)
    {
        if (!(p >= 0.0f))
            continue;
        const float q = std::min(p, 1.0f);
        const float x = kStripRight - kStripWidth * q;
        const float a = 1.0f - 0.55f * q;
        g.setColour(alphaOf(col::verd2, 0.18f * a));
        g.fillEllipse(x - 5.0f, 144.0f, 10.0f, 10.0f);
        g.setGradientFill(juce::ColourGradient(alphaOf(col::verd1, a), x, 130.0f, alphaOf(col::verd3, 0.45f * a), x, 168.0f, false));
        g.fillRoundedRectangle(x - 1.4f, 130.0f, 2.8f, 38.0f, 1.4f);
    }

    if (g.getClipBounds().toFloat().intersects(kKnobTextLocal))
        paintKnobTexts(g);

    const bool on = !bypassed();
    if (on)
        tolvane::light::ledBloomA(g, 123.0f, 564.0f, 16.5f, col::ledwhite, 0.85f);
    g.setColour(on ? col::ledwhite : juce::Colour(0xff342e26));
    g.fillEllipse(118.5f, 559.5f, 9.0f, 9.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(118.5f, 559.5f, 9.0f, 9.0f, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(119.58f, 560.58f, 3.06f, 3.06f);

    const float t = std::clamp(lampLevel, 0.0f, 1.0f);
    if (t > 0.01f)
    {
        g.setColour(alphaOf(col::rust2, 0.5f * t));
        g.fillEllipse(229.0f, 556.0f, 16.0f, 16.0f);
    }
    g.setColour(juce::Colour(0xff2b2318).interpolatedWith(col::rust1, t));
    g.fillEllipse(232.5f, 559.5f, 9.0f, 9.0f);
}

} // namespace kestrum_ui
