#include "plugins/prenth/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"
#include "pedal/face/TempoCardFace.h"
#include "pedal/face/TempoFaceKit.h"

#include <algorithm>
#include <cmath>

namespace prenth_ui
{
namespace
{
using prenth::Param;
using prenth::PrenthAudioProcessor;
using tolvane::pedal::alphaByte;
using tolvane::pedal::alphaOf;
using tolvane::pedal::tempoface::plain;

/** The knobs' top-left corners in pedal units, in knob order. */
constexpr std::array<juce::Point<int>, 6> kKnobPos{{{35, 311}, {148, 311}, {261, 311}, {35, 427}, {148, 427}, {261, 427}}};
constexpr std::size_t kPitchKnob = 0;
using tolvane::pedal::tempoface::kMixKnob;

/** The drift scale: its centre, half-width, and the band the needles stand in (pedal units). */
constexpr float kScaleCentre = 180.0f, kScaleHalf = 120.0f, kNeedleTop = 129.0f, kNeedleHeight = 40.0f;
constexpr float kDriftMargin = 1250.0f;

/** A rounded rectangle stroked with a vertical gradient from `top` at y0 to `bottom` at y1. */
void bezel(juce::Graphics& g, juce::Rectangle<float> r, float corner, float width, juce::Colour top, float y0,
           juce::Colour bottom, float y1)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, y0, bottom, 0.0f, y1, false));
    g.drawRoundedRectangle(r, corner, width);
}

void plus(juce::Graphics& g, float cx, float cy, float arm, int alpha)
{
    g.setColour(alphaByte(col::skyInk, alpha));
    g.drawLine(cx - arm, cy, cx + arm, cy, 0.9f);
    g.drawLine(cx, cy - arm, cx, cy + arm, 0.9f);
}

void screw(juce::Graphics& g, float cx, float cy, juce::Colour c)
{
    g.setColour(alphaByte(c, 0xd9));
    g.drawEllipse(cx - 5.5f, cy - 5.5f, 11.0f, 11.0f, 1.2f);
    g.drawLine(cx - 3.2f, cy + 1.8f, cx + 3.2f, cy - 1.8f, 1.2f);
    g.setColour(alphaByte(c, 0x4c));
    g.drawEllipse(cx - 6.6f, cy - 6.6f, 13.2f, 13.2f, 0.5f);
}

void needle(juce::Graphics& g, float x, float width, juce::Colour c)
{
    g.setColour(alphaByte(c, 0x38));
    g.fillEllipse(x - 4.5f, 144.5f, 9.0f, 9.0f);
    g.setGradientFill(juce::ColourGradient(alphaByte(c, 0xeb), x, kNeedleTop, alphaByte(col::peri3, 0x66), x,
                                           kNeedleTop + kNeedleHeight, false));
    g.fillRoundedRectangle(x - width / 2.0f, kNeedleTop, width, kNeedleHeight, width / 2.0f);
}
} // namespace

float needleX(float cents, int range)
{
    const float span = PrenthAudioProcessor::rangeCents(range) + kDriftMargin;
    const float q = cents / span;
    return q < -1.0f ? kScaleCentre - kScaleHalf : kScaleCentre + kScaleHalf * std::min(q, 1.0f);
}

float flameLevel(float level, bool magic)
{
    float l = std::isfinite(level) ? level : 0.0f;
    if (magic && l < 0.85f)
        l = 0.85f;
    l = std::clamp(l, 0.0f, 1.0f);
    return l > 0.02f ? l : 0.0f;
}

juce::String pitchReadout(float value, int range)
{
    const float s = value < 0.0f ? -1.0f : 2.0f * (std::min(value, 1.0f) - 0.5f);
    const float c = PrenthAudioProcessor::targetCents(0.5f * (s + 1.0f), range);
    return juce::String(c >= 0.0f ? "+" : "") + juce::String(static_cast<int>(std::lround(c)))
           + juce::String::fromUTF8("\xc2\xa2");
}

//==============================================================================
void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    const float r = static_cast<float>(std::min(width, height)) / 2.0f - 2.0f;
    const float r2 = 0.84f * r;
    if (r <= 0.0f)
        return;

    g.setColour(col::peri2);
    g.drawEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r, 1.6f);
    g.setColour(alphaByte(col::peri2, 0x80));
    g.drawEllipse(cx - r - 1.6f, cy - r - 1.6f, 2.0f * (r + 1.6f), 2.0f * (r + 1.6f), 0.6f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfffbfbf9), cx, cy - 0.4f * r2, juce::Colour(0xffe8e8e6), cx,
                                           cy + r2, true));
    g.fillEllipse(cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);
    g.setColour(alphaByte(col::bone, 0xe6));
    g.drawEllipse(cx - r2, cy - r2, 2.0f * r2, 2.0f * r2, 1.2f);

    // The fixed marker above the ring; the knob's own clip leaves only its foot at the top edge.
    g.setGradientFill(juce::ColourGradient(col::peri1, cx, cy - r - 8.0f, col::peri3, cx, cy - r - 1.0f, false));
    g.fillRoundedRectangle(cx - 1.5f, cy - r - 8.0f, 3.0f, 7.0f, 1.5f);

    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path pointer;
    pointer.addRoundedRectangle(-1.5f, 3.0f - r2, 3.0f, r2 - 6.0f, 1.5f);
    pointer.applyTransform(juce::AffineTransform::rotation(angle).translated(cx, cy));
    g.setColour(col::bone);
    g.fillPath(pointer);
}

//==============================================================================
tolvane::pedal::FacePolicy PrenthAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    return p;
}

tolvane::pedal::PedalBrand PrenthAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "PRENTH";
    // The update chip's palette: the brand's accent, chip light and chip text. The preset bar takes the
    // periwinkle accent from the face itself.
    b.accent = col::space2;
    b.updatePalette = {col::space2, col::space3, col::space2};
    b.ink = col::skyInk;
    b.label = col::chromeTxt;
    b.lamp = kPowerDot;
    b.letteringSpacing = 6.0f;
    b.veil = juce::Colour(0x59272b30);
    return b;
}

PrenthAudioProcessorEditor::PrenthAudioProcessorEditor(prenth::PrenthAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), proc(processor)
{
    look.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff2a323a));
    presetBox.setColour(juce::ComboBox::textColourId, col::chromeTxt);
    presetBox.setColour(juce::ComboBox::arrowColourId, col::chromeTxt);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff4a555e));
    for (auto* b : {&prevButton, &nextButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff333d45));
        b->setColour(juce::TextButton::textColourOffId, col::chromeTxt);
    }
    presetsButton.setColour(juce::TextButton::buttonColourId, col::peri2);
    presetsButton.setColour(juce::TextButton::textColourOffId, col::ink);
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::peri2);

    // The opening match names a factory program only, its choices compared as whole indices.
    tolvane::pedal::tempoface::matchFactoryRowsOnly(bar);
    bar.setCapture(
        [this]
        {
            tolvane::pedal::UserPreset p;
            for (const auto& field : presets.config().fields)
            {
                const auto* value = tree.getRawParameterValue(field.parameterId());
                const double v = value != nullptr ? static_cast<double>(value->load()) : 0.0;
                const bool whole = field.kind != tolvane::pedal::PresetField::f32;
                p.values.push_back(whole ? (std::isfinite(v) ? std::trunc(std::clamp(v, -1.0e6, 1.0e6)) : 0.0) : v);
            }
            return p;
        });

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], prenth::kKnobs[i]);
        knobs[i].setLookAndFeel(&look);
    }

    rangeChips = bindChipRow(Param::range, {"DET", "4TH", "OCT"}, kTray);
    secmodeChips = bindChipRow(Param::secmode, {"@down", "MIRR", "@up"}, kTray);
    voiceChips = bindChipRow(Param::voice, {"PURE", "WARM", "BRKN"}, kTray);

    magicFoot.setClickingTogglesState(true);
    addAndMakeVisible(magicFoot);
    if (pedalProcessor.parameter(Param::magic) != nullptr)
        magicAttachment = bindButton(Param::magic, magicFoot);

    shownBypassed = bypassed();
    shownDry = dry();
    finishConstruction();
}

PrenthAudioProcessorEditor::~PrenthAudioProcessorEditor()
{
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
}

bool PrenthAudioProcessorEditor::dry() const
{
    return tolvane::pedal::tempoface::mixIsOff(tree);
}

int PrenthAudioProcessorEditor::rangeIndex() const
{
    const float v = paramValue(Param::range);
    return std::isfinite(v) ? std::clamp(static_cast<int>(v), 0, 2) : 0;
}

void PrenthAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i].x + 10, kKnobPos[i].y + 60, 64, 64);
    if (rangeChips != nullptr)
        rangeChips->setBounds(36, 301, 96, 20);
    if (secmodeChips != nullptr)
        secmodeChips->setBounds(144, 301, 92, 20);
    if (voiceChips != nullptr)
        voiceChips->setBounds(248, 301, 96, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    magicFoot.setBounds(224, 637, 46, 46);
}

void PrenthAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool bypassedNow = bypassed();
    const bool dryNow = dry();
    const auto& shown = proc.readings();
    const bool magicNow = shown.magic.load(std::memory_order_relaxed);

    if (!shownKnown || bypassedNow != shownBypassed || dryNow != shownDry || magicNow != shownMagic)
    {
        shownKnown = true;
        shownBypassed = bypassedNow;
        shownDry = dryNow;
        shownMagic = magicNow;
        tolvane::pedal::tempoface::fadeWetSide(knobs, {rangeChips.get(), secmodeChips.get(), voiceChips.get()},
                                               dryNow ? kDimmed : 1.0f);
        plan.whole = true;
    }

    const float beforeA = shownCentsA, beforeB = shownCentsB;
    shownCentsA = shown.centsA.load(std::memory_order_relaxed);
    shownCentsB = shown.centsB.load(std::memory_order_relaxed);
    const bool moved = std::abs(shownCentsA - beforeA) > 1.5f || std::abs(shownCentsB - beforeB) > 1.5f;
    const float target = bypassedNow ? 0.0f : std::clamp(shown.level.load(std::memory_order_relaxed), 0.0f, 1.0f);
    const float beforeLevel = shownLevel;
    tolvane::dsp::glide(shownLevel, target, 0.4f);
    const float step = std::abs(shownLevel - beforeLevel);

    if (plan.whole)
        return;
    const auto bounds = getLocalBounds();
    if ((moved || step > 0.004f) && !bypassedNow)
        tolvane::pedal::tempoface::addDamage(plan, kCurDamage, bounds);
    if (moved || step > 0.002f)
    {
        tolvane::pedal::tempoface::addDamage(plan, kLedDamage, bounds);
        tolvane::pedal::tempoface::addDamage(plan, kFlameDamage, bounds);
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face PrenthAudioProcessorEditor::enclosure() const
{
    // The finish over a body the face paints itself: its grain and top gloss, and the feet's bases. No knob
    // wells: the knobs draw their own rings, so the veil leaves holes over the feet only.
    tolvane::materials::Face face;
    face.body = tolvane::pedal::tempoface::bodyGradient(col::body1, col::body2, col::body3);
    face.scaleInk = col::peri2;
    face.gloss = true;
    face.paintBody = false;
    face.screws = false;
    face.grain = true;
    face.vignette = false;
    face.bevel = false;
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, magicFoot);
    return face;
}

void PrenthAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const auto face = enclosure();
    juce::Path body;
    body.addRoundedRectangle(0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight, 26.0f);
    g.setGradientFill(face.body);
    g.fillPath(body);

    juce::ColourGradient sheen(juce::Colours::white.withAlpha((juce::uint8)0x1c), 0.0f, 0.0f,
                               juce::Colours::white.withAlpha((juce::uint8)0), 0.0f, 200.0f, false);
    sheen.addColour(0.18, juce::Colours::white.withAlpha((juce::uint8)0x07));
    g.setGradientFill(sheen);
    g.fillRoundedRectangle(0.0f, 0.0f, 360.0f, 200.0f, 26.0f);

    {
        // The night sky over the top of the pedal, deepest at the top left and top right.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(body);
        juce::ColourGradient sky(col::space1, 0.0f, 0.0f, alphaByte(col::space2, 0), 0.0f, 175.0f, false);
        sky.addColour(0.3, alphaByte(col::space1, 0xe0));
        sky.addColour(0.55, alphaByte(col::space2, 0x9e));
        sky.addColour(0.78, alphaByte(col::space3, 0x42));
        g.setGradientFill(sky);
        g.fillRect(0.0f, 0.0f, 360.0f, 175.0f);
        g.setGradientFill(juce::ColourGradient(alphaByte(col::space2, 0x9e), 0.0f, 0.0f, alphaByte(col::space2, 0),
                                               190.0f, 205.0f, true));
        g.fillRect(0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight);
        g.setGradientFill(juce::ColourGradient(alphaByte(col::space1, 0x8c), 360.0f, 0.0f, alphaByte(col::space1, 0),
                                               175.0f, 165.0f, true));
        g.fillRect(0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight);
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha((juce::uint8)0x22), 0.0f, 0.0f,
                                               juce::Colours::white.withAlpha((juce::uint8)0), 0.0f, 10.0f, false));
        g.fillRect(0.0f, 0.0f, 360.0f, 10.0f);
    }

    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x66));
    g.drawRoundedRectangle(0.75f, 0.75f, 358.5f, 684.5f, 26.0f, 1.5f);
    bezel(g, {7.0f, 7.0f, 346.0f, 672.0f}, 19.0f, 1.5f, alphaOf(col::skyInk, 0.85f), 20.0f, alphaOf(col::bone, 0.85f), 195.0f);
    bezel(g, {9.5f, 9.5f, 341.0f, 667.0f}, 17.0f, 0.7f, alphaOf(col::skyInk, 0.38f), 20.0f, alphaOf(col::bone, 0.38f), 195.0f);
    screw(g, 17.0f, 17.0f, col::skyInk);
    screw(g, 343.0f, 17.0f, col::skyInk);
    screw(g, 17.0f, 669.0f, col::bone);
    screw(g, 343.0f, 669.0f, col::bone);

    tolvane::materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());

    plus(g, 46.0f, 30.0f, 3.4f, 0xb2);
    plus(g, 317.0f, 40.0f, 2.6f, 0x8c);
    plus(g, 68.0f, 62.0f, 2.0f, 0x66);
    g.setColour(alphaByte(col::skyInk, 0x8c));
    g.fillEllipse(295.0f - 1.1f, 20.0f - 1.1f, 2.2f, 2.2f);
    g.fillEllipse(36.0f - 1.0f, 84.0f - 1.0f, 2.0f, 2.0f);

    // Two drifting strokes under the title (the shell letters the title and the version over this layer).
    juce::Path stroke1;
    stroke1.startNewSubPath(92.0f, 77.8f);
    stroke1.cubicTo(128.0f, 76.0f, 162.0f, 79.2f, 198.0f, 77.0f);
    stroke1.cubicTo(224.0f, 75.7f, 248.0f, 78.6f, 268.0f, 77.3f);
    g.setColour(col::peri2);
    g.strokePath(stroke1, juce::PathStrokeType(1.5f));
    juce::Path stroke2;
    stroke2.startNewSubPath(100.0f, 81.0f);
    stroke2.cubicTo(140.0f, 79.6f, 190.0f, 82.0f, 260.0f, 80.2f);
    g.setColour(alphaByte(col::peri2, 0x66));
    g.strokePath(stroke2, juce::PathStrokeType(0.7f));

    drawSpaced(g, "PITCH SHIFTER", plain(8.5f), col::faintSky, 180.0f, 94.0f, 2.2f);

    // The drift display's window, bezels and captions.
    g.setColour(col::inset);
    g.fillRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f);
    bezel(g, {48.0f, 118.0f, 264.0f, 62.0f}, 8.0f, 1.3f, alphaOf(col::skyInk, 0.85f), 118.0f, alphaOf(col::bone, 0.85f), 188.0f);
    bezel(g, {45.6f, 115.6f, 268.8f, 66.8f}, 10.0f, 0.6f, alphaOf(col::skyInk, 0.35f), 118.0f, alphaOf(col::bone, 0.35f), 188.0f);
    g.setFont(plain(7.5f));
    g.setColour(col::faint);
    g.drawText("BELOW", juce::Rectangle<float>(51.0f, 183.0f, 60.0f, 10.0f), juce::Justification::centredLeft, true);
    g.drawText("ABOVE", juce::Rectangle<float>(249.0f, 183.0f, 60.0f, 10.0f), juce::Justification::centredRight, true);
    g.setColour(col::faintSky);
    g.drawText("THE DRIFT: WHERE YOUR PITCH SITS RIGHT NOW", juce::Rectangle<float>(60.0f, 104.0f, 240.0f, 10.0f),
               juce::Justification::centred, true);

    drawSpaced(g, "RANGE", plain(8.0f), col::label, 74.0f, 237.0f, 1.6f);
    drawSpaced(g, "SECOND", plain(8.0f), col::label, 180.0f, 237.0f, 1.6f);
    drawSpaced(g, "VOICE", plain(8.0f), col::label, 286.0f, 237.0f, 1.6f);
    drawSpaced(g, "MIX", plain(9.0f), col::label, 293.0f, 502.0f, 1.6f);
    drawSpaced(g, "BYPASS", plain(9.0f), col::label, 123.0f, 642.0f, 2.0f);

    // The rocket around the magic foot, and two rings round the foot itself.
    juce::Path rocket;
    rocket.startNewSubPath(237.0f, 555.0f);
    rocket.quadraticTo(264.0f, 571.0f, 267.0f, 593.0f);
    rocket.lineTo(267.0f, 623.0f);
    rocket.lineTo(207.0f, 623.0f);
    rocket.lineTo(207.0f, 593.0f);
    rocket.quadraticTo(210.0f, 571.0f, 237.0f, 555.0f);
    rocket.closeSubPath();
    rocket.startNewSubPath(215.0f, 575.0f);
    rocket.lineTo(259.0f, 575.0f);
    rocket.startNewSubPath(207.0f, 603.0f);
    rocket.lineTo(190.0f, 631.0f);
    rocket.lineTo(207.0f, 625.0f);
    rocket.startNewSubPath(267.0f, 603.0f);
    rocket.lineTo(284.0f, 631.0f);
    rocket.lineTo(267.0f, 625.0f);
    rocket.startNewSubPath(225.0f, 623.0f);
    rocket.lineTo(220.0f, 631.0f);
    rocket.lineTo(254.0f, 631.0f);
    rocket.lineTo(249.0f, 623.0f);
    g.setColour(col::peri2);
    g.strokePath(rocket, juce::PathStrokeType(2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawEllipse(237.0f - 25.5f, 600.0f - 25.5f, 51.0f, 51.0f, 1.6f);
    g.setColour(alphaByte(col::peri2, 0x73));
    g.drawEllipse(237.0f - 28.0f, 600.0f - 28.0f, 56.0f, 56.0f, 0.7f);

    // The maker's mark sits to the left, under the bypass foot.
    const auto mark = tolvane::fonts::serif(10.0f);
    tolvane::light::drawHouseMark(g, {75.5f, 655.0f - 0.69f * mark.getHeight(), 17.0f, 17.0f});
    drawSpaced(g, "TOLVANE", mark, col::bone, 84.0f, 675.0f, 3.2f);
}

void PrenthAudioProcessorEditor::drawDrift(juce::Graphics& g) const
{
    const int range = rangeIndex();
    const float l0 = std::clamp(shownLevel, 0.0f, 1.0f);
    if (l0 > 0.02f)
    {
        g.setGradientFill(juce::ColourGradient(alphaOf(col::field1, l0 * (shownMagic ? 0.34f : 0.2f)), kScaleCentre,
                                               149.0f, alphaByte(col::field3, 0), 56.0f, 149.0f, true));
        g.fillRect(56.0f, 126.0f, 248.0f, 46.0f);
    }
    g.setColour(alphaByte(col::periMid, 0x73));
    g.drawLine(kScaleCentre, kNeedleTop, kScaleCentre, kNeedleTop + kNeedleHeight, 1.0f);
    needle(g, needleX(shownCentsB, range), 1.6f, col::field0);
    needle(g, needleX(shownCentsA, range), 2.6f, col::peri1);
    if (shownMagic)
    {
        g.setColour(alphaOf(col::field0, 0.35f + 0.45f * l0));
        g.drawRoundedRectangle(52.0f, 122.0f, 256.0f, 54.0f, 6.0f, 1.4f);
    }
}

void PrenthAudioProcessorEditor::paintKnobTexts(juce::Graphics& g) const
{
    const float dim = dry() ? kDimmed : 1.0f;
    const int range = rangeIndex();
    tolvane::pedal::tempoface::paintKnobReadouts(
        g, kParamLabels, col::label, col::periMid, [dim](std::size_t k) { return k == kMixKnob ? 1.0f : dim; },
        [this, range](std::size_t k)
        {
            float v = paramValue(prenth::kKnobs[k]);
            if (!std::isfinite(v))
                v = 0.0f;
            return k == kPitchKnob ? pitchReadout(v, range) : tolvane::pedal::FaceRecipes::wholePercent(v);
        },
        kKnobPos);
}

void PrenthAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    drawDrift(g);
    if (g.getClipBounds().toFloat().intersects(kKnobTextLocal))
        paintKnobTexts(g);

    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, !bypassed(), col::ledwhite, juce::Colour(0xff2a3138));

    // The rocket's flame under the magic foot, as strong as the level (at least 0.85 with magic).
    if (const float l = flameLevel(shownLevel, shownMagic); l > 0.0f)
    {
        g.setColour(alphaOf(col::peri2, 0.22f * l));
        g.fillEllipse(224.0f, 631.0f, 26.0f, 26.0f);
        juce::Path outer;
        outer.startNewSubPath(227.0f, 633.0f);
        outer.quadraticTo(230.0f, 646.0f, 237.0f, 633.0f + 28.0f * (0.55f + 0.45f * l));
        outer.quadraticTo(244.0f, 646.0f, 247.0f, 633.0f);
        g.setColour(alphaOf(col::peri3, 0.4f + 0.6f * l));
        g.strokePath(outer, juce::PathStrokeType(1.8f));
        juce::Path inner;
        inner.startNewSubPath(232.0f, 633.0f);
        inner.quadraticTo(234.0f, 641.0f, 237.0f, 633.0f + 18.0f * (0.5f + 0.5f * l));
        inner.quadraticTo(240.0f, 641.0f, 242.0f, 633.0f);
        inner.closeSubPath();
        g.setColour(alphaOf(col::peri2, 0.85f * l));
        g.fillPath(inner);
    }
}

} // namespace prenth_ui
