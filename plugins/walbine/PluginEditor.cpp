#include "plugins/walbine/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace walbine_ui
{
namespace
{
using walbine::Param;
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr juce::Point<float> kCentre{180.0f, 192.0f}; // the breathing ring's centre, pedal units
constexpr float kKnobMatch = 0.004f;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

using tolvane::pedal::alphaByte;
using tolvane::pedal::alphaOf;

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float frac(float x)
{
    return x - std::floor(x);
}

void circle(juce::Graphics& g, float radius, float thickness)
{
    g.drawEllipse(kCentre.x - radius, kCentre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
}
} // namespace

juce::String readout(int index, float value)
{
    if (index == 2)
    {
        const auto n = tolvane::pedal::FaceRecipes::wholeToEven((value - 0.5f) * 200.0f);
        if (n == 0)
            return "OFF";
        return (n > 0 ? "+" : "-") + juce::String(std::abs(n));
    }
    return tolvane::pedal::FaceRecipes::wholePercent(value);
}

int breathBand(float value) noexcept
{
    const float v = std::clamp(value, 0.0f, 1.0f);
    return v < 0.35f ? 0 : (v <= 0.6f ? 1 : 2);
}

//==============================================================================
tolvane::pedal::FacePolicy WalbineAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    p.liveArea = {}; // every partial repaint is the tick's own decision
    return p;
}

tolvane::pedal::PedalBrand WalbineAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "WALBINE";
    b.accent = col::orch2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::orch2, col::orch1, col::orchMid};
    b.lamp = kPowerDot;
    b.letteringSpacing = 5.0f;
    b.veil = juce::Colour(0x73140c1c);
    return b;
}

WalbineAudioProcessorEditor::WalbineAudioProcessorEditor(walbine::WalbineAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    // The preset bar in Walbine's own dark violet.
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a3346));
    colourPresetBar(juce::Colour(0xff17121e), juce::Colour(0xff2c2438), juce::Colour(0xff140a20));

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kKnobs[i]);
    }

    // Picking a chip changes the sound's colour, not its identity: the box keeps the preset it shows.
    voicesChips = bindChipRow(Param::voices, {"2", "4", "6"}, kTray, false);
    characterChips = bindChipRow(Param::character, {"DIGI", "BBD", "TAPE"}, kTray, false);
    shapeChips = bindChipRow(Param::shape, {"SINE", "TRI", "SWIRL"}, kTray, false);

    // The flood foot flips "flood" as the mouse goes down; the button itself holds no state.
    floodFoot.setClickingTogglesState(false);
    floodFoot.order = tolvane::widgets::FootSwitch::HookOrder::hookFirst;
    floodFoot.onPress = [this]
    {
        if (pedalProcessor.parameter(Param::flood) == nullptr)
            return;
        setSwitchParameter(Param::flood, paramValue(Param::flood) <= 0.5f);
        repaint();
    };
    floodFoot.onRelease = [] {};
    addAndMakeVisible(floodFoot);

    // The opening selection: the first factory row the knobs (within 0.004) and the choices match; the trim
    // and the switches are not compared, and user presets are never matched.
    bar.setMatcher(
        [this]
        {
            const auto& rows = kFactoryPresets.rows;
            for (std::size_t row = 0; row < rows.size(); ++row)
            {
                bool same = true;
                for (std::size_t c = 0; c < 10 && same; ++c)
                {
                    const Param p = kFactoryPresets.columns[c];
                    const float want = rows[row].values[c];
                    const float have = paramValue(p);
                    same = c < 6 ? std::abs(have - want) <= kKnobMatch + 1.0e-6f
                                 : std::lround(have) == std::lround(want);
                }
                if (same)
                    return static_cast<int>(row) + 1;
            }
            return tolvane::pedal::PresetBar::kManualId;
        });

    finishConstruction();
}

WalbineAudioProcessorEditor::~WalbineAudioProcessorEditor() = default;

void WalbineAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i][0] + 10, kKnobPos[i][1] + 60, 64, 64);
    for (const auto& [row, x] : {std::pair{voicesChips.get(), 39}, std::pair{characterChips.get(), 142},
                                 std::pair{shapeChips.get(), 245}})
        if (row != nullptr)
            row->setBounds(x, 372, 96, 24);
    bypassFoot.setBounds(110, 637, 46, 46);
    floodFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> WalbineAudioProcessorEditor::otherFeet()
{
    return {&floodFoot};
}

bool WalbineAudioProcessorEditor::monoOutput() const
{
    return processor.getTotalNumOutputChannels() < 2;
}

//==============================================================================
// The tick

void WalbineAudioProcessorEditor::followDisplay(bool off)
{
    const auto& readings = pedal.readings();
    const float breathGain = readings.breathGain.load(std::memory_order_relaxed);
    const float rateSmoothed = readings.rateSmoothed.load(std::memory_order_relaxed);
    const float floodAmount = readings.floodAmount.load(std::memory_order_relaxed);
    const float swell = readings.swell.load(std::memory_order_relaxed);
    tolvane::dsp::glide(shownBreath, off ? 0.0f : breathGain, 0.3f);
    const bool centred = std::abs(paramValue(Param::breath) - 0.5f) * 2.0f < 0.03f;
    tolvane::dsp::glide(shownCentre, centred ? 1.0f : 0.0f, 0.18f);
    const float s = std::clamp(rateSmoothed, 0.0f, 5.0f) / 30.0f; // cycles per tick, about 30 ticks a second
    lfoPhase = frac(lfoPhase + s);
    tolvane::dsp::glide(shownFlood, paramValue(Param::flood) > 0.5f ? 1.0f : 0.0f, 0.22f);
    floodGlow = clamp01(shownFlood * (0.55f + 0.45f * (0.5f - 0.5f * std::cos(2.0f * kPi * lfoPhase))));
    float w = 0.0f;
    if (!off)
    {
        const float f = std::max(floodAmount, 0.0f);
        w = std::max(std::min(f + (1.0f - f) * swell, 1.0f), 0.0f);
    }
    tolvane::dsp::followEnvelope(shownBloom, w, 0.16f, 0.07f);
    ripplePhase = frac(ripplePhase + 0.5f * s);
    sparkPhase = frac(sparkPhase + (0.42f * shownBloom + 0.3f) / 30.0f);
}

bool WalbineAudioProcessorEditor::displayOutOfDate(bool off) const
{
    constexpr float e = 0.0001f;
    if (std::abs(shownBreath - paintedBreath) > e || breathBand(shownBreath) != breathBand(paintedBreath)
        || std::abs(shownCentre - paintedCentre) > e || std::abs(shownBloom - paintedBloom) > e
        || (shownFlood > 0.5f) != paintedFloodOn)
        return true;
    if (off)
        return false;
    return (shownBloom > 0.01f && ripplePhase != paintedRipple) || (shownBloom > 0.02f && sparkPhase != paintedSpark);
}

void WalbineAudioProcessorEditor::recordPaintedDisplay()
{
    paintedFloodOn = shownFlood > 0.5f;
    paintedBreath = shownBreath;
    paintedCentre = shownCentre;
    paintedBloom = shownBloom;
    paintedRipple = ripplePhase;
    paintedSpark = sparkPhase;
}

void WalbineAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool off = bypassed();
    followDisplay(off);

    // A mono output has no width: its knob dims, and the cached drawing shows the knob's well dimmed too.
    const bool mono = monoOutput();
    tolvane::pedal::fadeTo(knobs[3], mono ? 0.35f : 1.0f);
    followDimMask(tolvane::pedal::knobDimMask(knobs), plan);
    if (mono != wasMono)
    {
        wasMono = mono;
        plan.whole = true;
    }

    if (plan.whole)
    {
        recordPaintedDisplay();
        paintedGlow = floodGlow;
        return;
    }
    const auto bounds = getLocalBounds();
    if (displayOutOfDate(off))
    {
        const auto area = kDisplayArea.getIntersection(bounds);
        if (!area.isEmpty())
            plan.areas.push_back(area);
        recordPaintedDisplay();
    }
    if (!off && std::abs(floodGlow - paintedGlow) > 0.0001f)
    {
        const auto area = kFloodLampArea.getIntersection(bounds);
        if (!area.isEmpty())
            plan.areas.push_back(area);
        paintedGlow = floodGlow;
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face WalbineAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face; // the whole body, every finish on
    face.body = tolvane::pedal::FaceRecipes::darkBody(col::body1, col::body2, col::body3);
    face.scaleInk = col::orch2;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, floodFoot);
    return face;
}

void WalbineAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::orch2, 120.0f);

    drawSpaced(g, "BREATHING CHORUS", plainFont(8.5f), col::orchMid, 180.0f, 92.0f, 1.7f);
    const auto caption = alphaByte(col::orch2, 0xb2);
    drawSpaced(g, "VOICES", plainFont(8.0f), caption, 77.0f, 308.0f, 1.6f);
    drawSpaced(g, "CHARACTER", plainFont(8.0f), caption, 180.0f, 308.0f, 1.6f);
    drawSpaced(g, "SHAPE", plainFont(8.0f), caption, 283.0f, 308.0f, 1.6f);

    // Knob captions; WIDTH is drawn live, for it dims with a mono output.
    const std::array<const char*, 6> captions{"RATE", "DEPTH", "BREATH", "", "TONE", "MIX"};
    for (std::size_t k = 0; k < captions.size(); ++k)
        if (k != 3)
            drawSpaced(g, captions[k], plainFont(9.0f), col::label, static_cast<float>(kKnobPos[k][0] + 32),
                       static_cast<float>(kKnobPos[k][1] + 75), 1.6f);

    drawSpaced(g, "BYPASS", plainFont(9.0f), col::orchMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "FLOOD", plainFont(9.0f), col::orchMid, 237.0f, 642.0f, 2.0f);
    paintMakerMark(g, col::label);
}

void WalbineAudioProcessorEditor::paintBreathingDisplay(juce::Graphics& g, bool off) const
{
    const float L = clamp01(shownBreath), B = clamp01(shownCentre), W = clamp01(shownBloom);
    const float R = 27.0f + 30.0f * L * (1.0f - B);

    // Ripples: four rings a quarter period apart, widening and fading.
    if (W > 0.01f && !off)
        for (const float o : {0.0f, 0.25f, 0.5f, 0.75f})
        {
            const float p = frac(ripplePhase + o);
            const float a = 0.42f * W * (1.0f - p) * (1.0f - p);
            if (a >= 0.004f)
            {
                g.setColour(alphaOf(col::orch2, a));
                circle(g, R + (88.0f - R) * p * W, 1.5f - 0.7f * p);
            }
        }

    // The ring itself breathes with the engine.
    if (!off)
    {
        g.setColour(alphaOf(col::orch2, (0.1f + 0.3f * L) * (1.0f - B) + 0.13f * B));
        circle(g, R, 1.6f - 0.5f * B);
        g.setColour(alphaOf(col::orch2, (0.06f + 0.2f * L) * (1.0f - B)));
        circle(g, R + 7.0f, 1.0f);
    }

    juce::String word;
    float wordAlpha = 0.0f;
    if (off)
    {
        if (1.0f - B > 0.02f)
        {
            word = "BYPASS";
            wordAlpha = (1.0f - B) * 0.4f;
        }
    }
    else if (shownFlood > 0.5f)
    {
        word = "FLOOD";
        wordAlpha = 0.7f + 0.3f * W;
    }
    else if (1.0f - B > 0.02f)
    {
        word = L > 0.6f ? "BLOOM" : (L < 0.35f ? "TIGHT" : "BREATHE");
        wordAlpha = (1.0f - B) * 0.85f;
    }
    if (word.isNotEmpty())
        tolvane::light::drawSpaced(g, word, plainFont(9.0f), alphaOf(col::orchMid, wordAlpha), 180.0f, 195.5f, 2.2f);

    // With the breath knob centred the ring holds a double slash instead of a word.
    if (B > 0.02f && !off && word != "FLOOD")
    {
        g.setColour(alphaOf(col::orch2, 0.72f * B));
        g.drawLine(172.4f, 199.0f, 179.2f, 185.0f, 1.7f);
        g.drawLine(180.8f, 199.0f, 187.6f, 185.0f, 1.7f);
    }

    // Six voice dots on three radii; with the wash up they spark and drip.
    for (int i = 0; i < 6; ++i)
    {
        const int j = i % 3;
        const float angle = static_cast<float>(i) * kPi / 3.0f - kPi / 2.0f;
        const float d = (19.0f + 5.0f * static_cast<float>(j)) * (1.0f - B) + 24.0f * B + 0.62f * R
                        + (2.0f * static_cast<float>(j) + 4.0f) * W;
        const juce::Point<float> P{kCentre.x + d * std::cos(angle), kCentre.y + d * std::sin(angle)};
        const float a0 = i < 2 ? 0.85f : 0.2f + 0.65f * L;
        const float s0 = i < 2 ? 3.6f : 2.8f + 1.5f * L;
        const float A = off ? 0.12f : a0 * (1.0f - B) + 0.3f * B;
        const float rho = s0 * (1.0f - B) + 2.4f * B;

        if (W > 0.02f && !off)
        {
            const float threshold = 0.9f * (0.5f - 0.5f * std::sin(angle));
            if (W > threshold)
            {
                const float u = clamp01((W - threshold) / std::max(0.1f, 1.0f - threshold));
                const float q = frac(0.37f * static_cast<float>(i) + sparkPhase);
                if (q < 0.22f)
                {
                    const float k = q / 0.22f;
                    const float z = u * (0.45f + 0.55f * k) * rho;
                    g.setColour(alphaOf(col::orch2, A * 0.85f * u));
                    g.fillEllipse(P.x - 0.85f * z, P.y + 0.7f * rho * k - z, 1.7f * z, 2.2f * z);
                }
                else
                {
                    const float k = (q - 0.22f) / 0.78f;
                    const float Y = P.y + std::min(std::max(284.0f - P.y, 0.0f), 52.0f * k * k * (0.55f + 0.45f * W));
                    if (k < 0.4f)
                    {
                        g.setColour(alphaOf(col::orch2, A * 0.3f * (1.0f - k / 0.4f) * u));
                        g.drawLine(P.x, P.y + 0.5f * rho, P.x, Y, 1.0f);
                    }
                    const float e = (0.62f - 0.22f * k) * rho * u;
                    const float stretch = 1.0f + 1.5f * k;
                    g.setColour(alphaOf(col::orch2, A * 0.8f * (1.0f - k * k) * u));
                    g.fillEllipse(P.x - e, Y - e * stretch, 2.0f * e, 2.0f * e * stretch);
                }
            }
        }
        g.setColour(alphaOf(col::orch2, A));
        g.fillEllipse(P.x - rho, P.y - rho, 2.0f * rho, 2.0f * rho);
    }
}

void WalbineAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool off = bypassed();
    paintBreathingDisplay(g, off);

    // Knob readouts, and the WIDTH caption, which dims with its knob on a mono output.
    const bool mono = monoOutput();
    g.setFont(plainFont(9.0f));
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        const float x = static_cast<float>(kKnobPos[k][0]), y = static_cast<float>(kKnobPos[k][1]);
        const float cx = x + 32.0f;
        const float f = k == 3 && mono ? 0.35f : 1.0f;
        if (k == 3)
            tolvane::light::drawSpaced(g, "WIDTH", plainFont(9.0f), col::label.withMultipliedAlpha(f), cx, y + 75.0f,
                                       1.6f);
        g.setFont(plainFont(9.0f));
        g.setColour(col::orchMid.withMultipliedAlpha(f));
        g.drawText(readout(static_cast<int>(k), paramValue(kKnobs[k])),
                   juce::Rectangle<float>(cx - 22.0f, y + 78.0f, 44.0f, 11.0f), juce::Justification::centred, true);
    }

    // The flood lamp pulses with the modulation; the bypass lamp burns while the chorus runs.
    const float glow = off ? 0.0f : clamp01(floodGlow);
    if (glow > 0.35f)
        tolvane::light::ledBloomA(g, 237.0f, 564.0f, 16.5f, col::orch2, (glow - 0.35f) * 0.55f / 0.65f);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, false, col::orch2,
                                               juce::Colour(0xff2c2440).interpolatedWith(col::orch2, glow));
    if (!off)
        tolvane::light::ledBloomA(g, 123.0f, 564.0f, 16.5f, col::ledwhite, 0.85f);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, false, col::ledwhite,
                                               off ? juce::Colour(0xff342e3e) : col::ledwhite);
}

} // namespace walbine_ui
