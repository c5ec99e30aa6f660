#include "plugins/fennick/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"
#include "pedal/face/TempoCardFace.h"
#include "pedal/face/TempoFaceKit.h"

#include <algorithm>
#include <cmath>

namespace fennick_ui
{
namespace
{
using fennick::Param;
using tolvane::pedal::tempoface::alphaOf;
using tolvane::pedal::tempoface::fadeTo;
using tolvane::pedal::tempoface::plain;

/** The knobs' top-left corners in pedal units, in knob order. */
constexpr std::array<juce::Point<int>, 6> kKnobPos{{{35, 309}, {148, 309}, {261, 309}, {35, 425}, {148, 425}, {261, 425}}};
constexpr std::size_t kMixKnob = 5;

/** A whole number, halves to even (the readouts' rounding). */
int evenRound(float v)
{
    return std::isfinite(v) ? static_cast<int>(std::nearbyint(std::clamp(v, -1.0e6f, 1.0e6f))) : 0;
}

/** `c` with its alpha multiplied by `w`, at most 255. */
juce::Colour dimmedBy(juce::Colour c, float w)
{
    return c.withAlpha(static_cast<juce::uint8>(std::min(255, evenRound(static_cast<float>(c.getAlpha()) * w))));
}

/** A 9-unit lamp centred on `centre`: filled `body`, glowing in `glow` at `intensity` when that is above 0, with
    its dark outline and a highlight. */
void lamp(juce::Graphics& g, juce::Point<float> centre, juce::Colour body, juce::Colour glow, float intensity)
{
    if (intensity > 0.0f)
        tolvane::light::ledBloomA(g, centre.x, centre.y, 16.5f, glow, intensity);
    const juce::Rectangle<float> r(centre.x - 4.5f, centre.y - 4.5f, 9.0f, 9.0f);
    g.setColour(body);
    g.fillEllipse(r);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(r, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(centre.x - 3.42f, centre.y - 3.42f, 3.06f, 3.06f);
}

/** Stores entry, time and blend under the names the presets file has always used. */
void renameChoiceFields(tolvane::pedal::PresetStoreConfig& config)
{
    for (auto& field : config.fields)
    {
        const auto id = field.attr.toString();
        const bool entry = id == tolvane::pedal::idText(Param::entry);
        if (entry || id == tolvane::pedal::idText(Param::time))
        {
            field.parameter = id;
            field.attr = entry ? "voices" : "decay";
        }
    }
}
} // namespace

juce::String knobText(int index, float value, int timeMode)
{
    static const std::array<const char*, 7> divName{"1/64", "1/32", "1/32.", "1/16", "1/16.", "1/8", "1/4"};
    if (index != 0)
        return tolvane::pedal::FaceRecipes::wholePercent(value);
    if (timeMode == 0)
        return juce::String(evenRound(40.8f * value + 1.2f)) + " ms";
    const auto name = juce::String(divName[static_cast<std::size_t>(std::clamp(evenRound(6.0f * value), 0, 6))]);
    return timeMode == 2 ? name + "T" : name;
}

juce::String tempoText(float bpm, bool host)
{
    return juce::String(evenRound(bpm)) + " BPM  " + (host ? "HOST" : "TAP");
}

float voiceX(float delayMs)
{
    const float d = std::isfinite(delayMs) ? delayMs : 0.0f;
    return 56.0f + 248.0f * std::min(std::max(d, 0.0f), 48.0f) / 48.0f;
}

//==============================================================================
tolvane::pedal::FacePolicy FennickAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.presetFields = renameChoiceFields; // the display repaints only when its voices move (`tickDuties`)
    return p;
}

tolvane::pedal::PedalBrand FennickAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "FENNICK";
    b.accent = col::peri2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::peri2, col::peri1, col::periMid};
    b.lamp = kPowerDot;
    b.letteringSpacing = 8.0f;
    b.veil = col::body3.withAlpha((juce::uint8)0x73);
    b.productId = "fennick";
    return b;
}

FennickAudioProcessorEditor::FennickAudioProcessorEditor(fennick::FennickAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), proc(processor)
{
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff353046));
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::textColourOffId, col::label);
    presetsButton.setColour(juce::TextButton::buttonColourId, col::peri2);
    colourPresetBar(juce::Colour(0xff141024), juce::Colour(0xff2a2740), col::ink);
    tolvane::pedal::tempoface::matchFactoryRowsOnly(bar);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kKnobs[i]);
    }

    entryChips = bindChipRow(Param::entry, {"PLUCK", "SOFT", "SWELL"}, kTray);
    timeChips = bindChipRow(Param::time, {"FREE", "SYNC", "TRIP"}, kTray);
    blendChips = bindChipRow(Param::blend, {"DRY+WET", "WET", "WIDE"}, kTray);

    tapFoot.setClickingTogglesState(false);
    tapFoot.onPress = [this]
    {
        proc.registerTap(juce::Time::getMillisecondCounterHiRes());
        repaint();
    };
    addAndMakeVisible(tapFoot);

    bypassedShown = bypassed();
    dryShown = mixOff();
    applyWetDim(dryShown);
    shownVoiceCount = std::clamp(proc.readings().voiceCount.load(std::memory_order_relaxed), 1, 6);
    finishConstruction();
}

FennickAudioProcessorEditor::~FennickAudioProcessorEditor() = default;

bool FennickAudioProcessorEditor::mixOff() const
{
    return tolvane::pedal::tempoface::mixIsOff(tree);
}

int FennickAudioProcessorEditor::timeMode() const
{
    const float t = paramValue(Param::time);
    return std::isfinite(t) ? std::clamp(static_cast<int>(t), 0, 2) : 0;
}

void FennickAudioProcessorEditor::applyWetDim(bool dim)
{
    tolvane::pedal::tempoface::fadeWetSide(knobs, {entryChips.get(), timeChips.get(), blendChips.get()},
                                           dim ? kDimmed : 1.0f);
}

std::uint64_t FennickAudioProcessorEditor::dimmedMask() const
{
    return tolvane::pedal::tempoface::dimmedMask(knobs, tapFoot);
}

void FennickAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i].x + 10, kKnobPos[i].y + 60, 64, 64);
    if (entryChips != nullptr)
        entryChips->setBounds(28, 307, 92, 20);
    if (timeChips != nullptr)
        timeChips->setBounds(130, 307, 110, 20);
    if (blendChips != nullptr)
        blendChips->setBounds(250, 307, 96, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    tapFoot.setBounds(224, 637, 46, 46);
}

void FennickAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const auto bounds = getLocalBounds();
    const bool bypassedNow = bypassed();
    const bool dryNow = mixOff();
    if (bypassedNow != bypassedShown || dryNow != dryShown)
    {
        bypassedShown = bypassedNow;
        dryShown = dryNow;
        applyWetDim(dryNow);
        plan.whole = true;
    }

    const auto& readings = proc.readings();
    const int voicesNow = readings.voiceCount.load(std::memory_order_relaxed);
    const int count = std::clamp(voicesNow, 1, 6);
    bool voicesMoved = count != shownVoiceCount;
    shownVoiceCount = count;
    for (int i = 0; i < std::max(1, voicesNow) && i < fennick::kVoices; ++i)
    {
        auto& shown = shownDelays[static_cast<std::size_t>(i)];
        const float before = shown;
        const float target = readings.delays[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
        if (std::isfinite(target))
            tolvane::dsp::glide(shown, target, 0.4f);
        voicesMoved = voicesMoved || std::abs(shown - before) > 0.01f;
    }

    const int tempo = evenRound(readings.tempo.load(std::memory_order_relaxed));
    const bool host = readings.hostTempo.load(std::memory_order_relaxed);
    const int mode = timeMode();
    if (tempo != lastTempo || host != lastHostTempo || mode != lastTimeMode)
    {
        lastTempo = tempo;
        lastHostTempo = host;
        lastTimeMode = mode;
        fadeTo(tapFoot, host ? kHostTempoAlpha : 1.0f);
        tolvane::pedal::tempoface::addDamage(plan, kTempoDamage, bounds);
    }

    // The enclosure draws each knob's well and foot at its opacity, so the cached layer follows the mask.
    followDimMask(dimmedMask(), plan);

    const float flashBefore = flashLevel;
    const auto draws = readings.draws.load(std::memory_order_relaxed);
    const bool drew = draws != lastDrawCount;
    if (drew)
    {
        lastDrawCount = draws;
        flashLevel = 1.0f;
    }
    flashLevel = bypassedNow ? 0.0f : 0.8f * flashLevel;

    if (plan.whole)
        return;
    if (voicesMoved && !bypassedNow)
        tolvane::pedal::tempoface::addDamage(plan, kFieldDamage, bounds);
    if (std::abs(flashLevel - (drew ? 1.0f : flashBefore)) > 0.002f)
        tolvane::pedal::tempoface::addDamage(plan, kLedDamage, bounds);
}

//==============================================================================
// Drawing

tolvane::materials::Face FennickAudioProcessorEditor::enclosure() const
{
    return darkEnclosure(col::body1, col::body2, col::body3, col::peri2, knobs, {&bypassFoot, &tapFoot});
}

void FennickAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());
    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::peri2, 90.0f);
    drawSpaced(g, "SCATTERED CHORUS", plain(8.5f), col::oxide, 180.0f, 92.0f, 1.9f);

    // The display's frame and its captions.
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x40));
    g.fillRoundedRectangle(48.0f, 118.0f, 264.0f, 68.0f, 8.0f);
    g.setColour(col::peri2.withAlpha((juce::uint8)0x38));
    g.drawRoundedRectangle(48.0f, 118.0f, 264.0f, 68.0f, 8.0f, 1.0f);
    g.setFont(plain(7.5f));
    g.setColour(col::oxideDim);
    const auto caption = [&g](const char* text, juce::Rectangle<float> r, juce::Justification j)
    { g.drawText(text, r, j, true); };
    caption("YOU", {44.0f, 187.0f, 40.0f, 10.0f}, juce::Justification::centredLeft);
    caption("10", {95.67f, 187.0f, 24.0f, 10.0f}, juce::Justification::centred);
    caption("40 ms", {242.67f, 187.0f, 44.0f, 10.0f}, juce::Justification::centred);
    caption("FUSED", {58.0f, 106.0f, 46.0f, 10.0f}, juce::Justification::centredLeft);
    caption("SEPARATE VOICES", {130.4f, 106.0f, 130.0f, 10.0f}, juce::Justification::centred);
    caption("ECHO", {278.0f, 106.0f, 30.0f, 10.0f}, juce::Justification::centredRight);

    drawSpaced(g, "ENTRY", plain(8.0f), col::oxide, 64.0f, 243.0f, 1.6f);
    drawSpaced(g, "TIME", plain(8.0f), col::oxide, 175.0f, 243.0f, 1.6f);
    drawSpaced(g, "BLEND", plain(8.0f), col::oxide, 288.0f, 243.0f, 1.6f);
    drawSpaced(g, "MIX", plain(9.0f), col::oxide, 293.0f, 500.0f, 1.6f);

    drawSpaced(g, "BYPASS", plain(9.0f), col::oxide, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "TEMPO", plain(9.0f), col::oxide, 237.0f, 642.0f, 2.0f);
    drawSpaced(g, "TAP", plain(7.0f), col::oxideDim, 237.0f, 653.0f, 1.2f);

    paintMakerMark(g, col::label);
}

void FennickAudioProcessorEditor::paintDisplay(juce::Graphics& g) const
{
    if (flashLevel > 0.004f)
    {
        const float a = std::min(0.3f, 0.3f * flashLevel);
        g.setGradientFill(juce::ColourGradient(col::peri1.withAlpha(static_cast<juce::uint8>(evenRound(a * 255.0f))),
                                               56.0f, 152.0f, col::peri3.withAlpha((juce::uint8)0), 304.0f, 152.0f,
                                               false));
        g.fillRect(juce::Rectangle<float>(52.0f, 122.0f, 256.0f, 60.0f));
    }

    // The zones: fused (0..10 ms), separate voices (10..40 ms), echo (40..48 ms).
    g.setColour(col::peri3.withAlpha((juce::uint8)0x29));
    g.fillRect(juce::Rectangle<float>(56.0f, 126.0f, 51.67f, 52.0f));
    g.setColour(col::peri2.withAlpha((juce::uint8)0x1a));
    g.fillRect(juce::Rectangle<float>(107.67f, 126.0f, 155.0f, 52.0f));
    g.setColour(juce::Colour(0x22ff8a3c));
    g.fillRect(juce::Rectangle<float>(262.67f, 126.0f, 41.33f, 52.0f));

    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x1e));
    g.drawLine(56.0f, 152.0f, 304.0f, 152.0f, 0.8f);
    g.setColour(col::bone.withAlpha((juce::uint8)0xb2));
    g.fillRoundedRectangle(54.5f, 128.0f, 3.0f, 48.0f, 1.5f);

    for (int i = 0; i < shownVoiceCount; ++i)
    {
        const float x = voiceX(shownDelays[static_cast<std::size_t>(i)]);
        g.setColour(col::peri1.withAlpha((juce::uint8)0x29));
        g.fillEllipse(x - 5.0f, 147.0f, 10.0f, 10.0f);
        juce::ColourGradient bar(col::peri1.withAlpha((juce::uint8)0xf2), x, 133.0f,
                                 col::peri3.withAlpha((juce::uint8)0x8c), x, 171.0f, false);
        bar.addColour(0.5, col::peri2.withAlpha((juce::uint8)0xe6));
        g.setGradientFill(bar);
        g.fillRoundedRectangle(x - 1.4f, 133.0f, 2.8f, 38.0f, 1.4f);
    }
}

void FennickAudioProcessorEditor::paintKnobTexts(juce::Graphics& g, float w) const
{
    using tolvane::light::drawSpaced;
    const int mode = timeMode();
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const float c = static_cast<float>(kKnobPos[i].x) + 32.0f;
        const float y = static_cast<float>(kKnobPos[i].y);
        if (i != kMixKnob) // MIX never dims and lives in the cached layer
            drawSpaced(g, kParamLabels[i], plain(9.0f), col::oxide.withAlpha(static_cast<juce::uint8>(
                                                            std::min(255, evenRound(255.0f * w)))),
                       c, y + 75.0f, 1.6f);
        g.setFont(plain(9.0f));
        g.setColour(dimmedBy(col::oxide, i == kMixKnob ? 1.0f : w));
        g.drawText(knobText(static_cast<int>(i), static_cast<float>(knobs[i].getValue()), mode),
                   juce::Rectangle<float>(c - 22.0f, y + 78.0f, 44.0f, 11.0f), juce::Justification::centred, true);
    }
}

void FennickAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    paintDisplay(g);

    const float w = mixOff() ? kDimmed : 1.0f;
    const auto clip = g.getClipBounds().toFloat();
    if (clip.intersects(kTempoLocal) && timeMode() != 0)
    {
        const auto& readings = proc.readings();
        const bool host = readings.hostTempo.load(std::memory_order_relaxed);
        g.setFont(plain(9.0f).withExtraKerningFactor(0.08f));
        g.setColour(dimmedBy(host ? col::peri2 : col::oxideDim, w));
        g.drawText(tempoText(readings.tempo.load(std::memory_order_relaxed), host), kTempoLocal,
                   juce::Justification::centred, true);
    }
    if (clip.intersects(kKnobTextLocal))
        paintKnobTexts(g, w);

    const bool running = !bypassed();
    lamp(g, {123.0f, 564.0f}, running ? col::ledwhite : juce::Colour(0xff34302a), col::ledwhite, running ? 0.85f : 0.0f);
    const float f = std::clamp(flashLevel, 0.0f, 1.0f);
    lamp(g, {237.0f, 564.0f}, juce::Colour(0xff241d33).interpolatedWith(col::peri1, f), col::peri2,
         f > 0.01f ? 0.45f * f : 0.0f);
}

} // namespace fennick_ui
