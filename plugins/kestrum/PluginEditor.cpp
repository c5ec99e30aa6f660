#include "plugins/kestrum/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/state/PedalParams.h"
#include "pedal/face/TempoCardFace.h"

#include <algorithm>
#include <cmath>

namespace kestrum_ui
{
namespace
{
using kestrum::Param;

constexpr std::size_t kClockKnob = 0;
using tolvane::pedal::tempoface::kMixKnob;

/** The strip's span in pedal units: the present at its right end, 32 seconds ago at its left. */
constexpr float kStripLeft = 56.0f, kStripRight = 304.0f, kStripWidth = kStripRight - kStripLeft;

using tolvane::pedal::tempoface::alphaOf;
using tolvane::pedal::tempoface::fadeTo;

/** What the timer counts as a move of a playhead or of the reach fill. */
constexpr float kStripStep = 0.0005f;
} // namespace

const char* clockCaption(float value)
{
    const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 10.0f) : 0.0f;
    return kestrum::KestrumAudioProcessor::clockLabel(static_cast<int>(v));
}

//==============================================================================
tolvane::pedal::FacePolicy KestrumAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    // No standing live area: the timer asks for the strip and the lamp only when they move.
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
    b.updatePalette = {col::verd3, col::verd2, col::verd3};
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
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a3226));
    colourPresetBar(juce::Colour(0xff1a1610), juce::Colour(0xff322b21), col::ink);

    tolvane::pedal::tempoface::matchFactoryRowsOnly(bar);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kestrum::kKnobs[i]);
    }
    knobs[kClockKnob].rawEntry = true;

    playChips = chipRow(Param::play);
    stackChips = chipRow(Param::stack);
    routeChips = chipRow(Param::route);

    tapSwitch.onPress = [this] { tapAt(juce::Time::getMillisecondCounterHiRes()); };
    addAndMakeVisible(tapSwitch);

    shownBypassed = bypassed();
    shownMixOff = mixOff();
    finishConstruction();
}

KestrumAudioProcessorEditor::~KestrumAudioProcessorEditor() = default;

const std::vector<juce::String>& KestrumAudioProcessorEditor::rowLabels(Param row)
{
    static const std::vector<juce::String> play{"@fwd", "@rev", "@both"}, stack{"ONE", "OCT", "5THS"},
        route{"IN", "SOAK", "SELF"};
    return row == Param::play ? play : (row == Param::stack ? stack : route);
}

std::unique_ptr<tolvane::widgets::SegChip> KestrumAudioProcessorEditor::chipRow(Param row)
{
    return bindChipRow(row, rowLabels(row), kTray);
}

bool KestrumAudioProcessorEditor::mixOff() const
{
    return tolvane::pedal::tempoface::mixIsOff(tree);
}

void KestrumAudioProcessorEditor::tapAt(double nowMs)
{
    tolvane::pedal::tempoface::tapIntoTempo(tapTempo, pedalProcessor.parameter(Param::tempo),
                                            proc.readings().hostTempo.load(std::memory_order_relaxed), nowMs);
}

void KestrumAudioProcessorEditor::layoutControls()
{
    tolvane::pedal::tempoface::placeCardFace(*this, knobs, tapSwitch);
    if (playChips != nullptr)
        playChips->setBounds(36, 300, 96, 20);
    if (stackChips != nullptr)
        stackChips->setBounds(144, 300, 92, 20);
    if (routeChips != nullptr)
        routeChips->setBounds(248, 300, 96, 20);
}

std::uint64_t KestrumAudioProcessorEditor::dimmedMask() const
{
    return tolvane::pedal::tempoface::dimmedMask(knobs, tapSwitch);
}

void KestrumAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool bypassedNow = bypassed();
    const bool mixIsOff = mixOff();
    const bool host = proc.readings().hostTempo.load(std::memory_order_relaxed);

    if (!shownValid || bypassedNow != shownBypassed || mixIsOff != shownMixOff || host != shownHostTempo)
    {
        shownValid = true;
        shownBypassed = bypassedNow;
        shownMixOff = mixIsOff;
        shownHostTempo = host;
        tolvane::pedal::tempoface::fadeWetSide(knobs, {playChips.get(), stackChips.get(), routeChips.get()},
                                               mixIsOff ? kDimmed : 1.0f);
        fadeTo(tapSwitch, host ? kHostTempoAlpha : 1.0f);
        plan.whole = true;
    }
    followDimMask(dimmedMask(), plan);

    bool stripMoved = false;
    for (int v = 0; v < kestrum::KestrumAudioProcessor::kVoices; ++v)
    {
        const float head = proc.readings().playheads[static_cast<std::size_t>(v)].load(std::memory_order_relaxed);
        const auto at = static_cast<std::size_t>(v);
        if (std::abs(head - playheads[at]) > kStripStep)
            stripMoved = true;
        playheads[at] = head;
    }
    // A smaller move of the fill is not even kept, so a slow creep still shows once it adds up.
    if (const float fill = proc.readings().reachFill.load(std::memory_order_relaxed);
        std::abs(fill - reachFill) > kStripStep)
    {
        reachFill = fill;
        stripMoved = true;
    }

    // The engine's flash jumps to 1 with each new fragment and decays by itself; the lamp eases toward it.
    const float before = lampLevel;
    const float flash = proc.readings().flash.load(std::memory_order_relaxed);
    const float target = bypassedNow || !(flash > 0.0f) ? 0.0f : std::min(flash, 1.0f);
    tolvane::dsp::glide(lampLevel, target, 0.4f);

    if (plan.whole)
        return;
    const auto bounds = getLocalBounds();
    if (stripMoved && !bypassedNow)
        tolvane::pedal::tempoface::addDamage(plan, kStripDamage, bounds);
    if (std::abs(lampLevel - before) > 0.002f)
        tolvane::pedal::tempoface::addDamage(plan, kLedDamage, bounds);
}

//==============================================================================
// Drawing

tolvane::materials::Face KestrumAudioProcessorEditor::enclosure() const
{
    return tolvane::pedal::tempoface::cardEnclosure(
        tolvane::pedal::tempoface::bodyGradient(col::body1, col::body2, col::body3), col::verd2, knobs,
        [this](const tolvane::widgets::TypeableSlider& knob) { return knobWell(knob); }, *this,
        {&bypassFoot, &tapSwitch});
}

void KestrumAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    const auto face = enclosure();
    tolvane::pedal::tempoface::paintCardBody(
        g, face,
        {tolvane::pedal::tempoface::cornerBloom(col::verd2, 0x61, 0.0f, {175.0f, 481.0f}),
         tolvane::pedal::tempoface::cornerBloom(col::verd3, 0x47, 360.0f, {165.0f, 506.0f})});
    tolvane::pedal::tempoface::paintCardPrint(g, {.accent = col::verd2,
                                                  .ink = col::onCard,
                                                  .readout = col::verdMid,
                                                  .tempoInk = col::rust1,
                                                  .faint = col::faint,
                                                  .subtitle = "FRAGMENT SAMPLER",
                                                  .cardTitle = "WHAT IT IS PLAYING BACK, AND FROM WHERE",
                                                  .cardLeft = "32 s AGO",
                                                  .cardRight = "NOW",
                                                  .cardRightWidth = 40.0f,
                                                  .rows = {"PLAY", "STACK", "ROUTE"}});

    paintMakerMark(g, col::onCard);
}

void KestrumAudioProcessorEditor::paintKnobTexts(juce::Graphics& g) const
{
    const float m = mixOff() ? kDimmed : 1.0f;
    tolvane::pedal::tempoface::paintKnobReadouts(
        g, kParamLabels, col::onCard, col::verdMid, [m](std::size_t i) { return i == kMixKnob ? 1.0f : m; },
        [this](std::size_t i)
        {
            float v = paramValue(kestrum::kKnobs[i]);
            if (!std::isfinite(v))
                v = 0.0f;
            return i == kClockKnob ? juce::String(clockCaption(v)) : tolvane::pedal::FaceRecipes::wholePercent(v);
        });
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
        g.setGradientFill(
            juce::ColourGradient(alphaOf(col::verd1, a), x, 130.0f, alphaOf(col::verd3, 0.45f * a), x, 168.0f, false));
        g.fillRoundedRectangle(x - 1.4f, 130.0f, 2.8f, 38.0f, 1.4f);
    }

    if (g.getClipBounds().toFloat().intersects(kKnobTextLocal))
        paintKnobTexts(g);

    tolvane::pedal::tempoface::paintBypassLamp(g, !bypassed(), col::ledwhite);
    tolvane::pedal::tempoface::paintTempoLamp(g, lampLevel, col::rust2, juce::Colour(0xff2b2318), col::rust1);
}

} // namespace kestrum_ui
