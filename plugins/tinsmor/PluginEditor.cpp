#include "plugins/tinsmor/PluginEditor.h"
#include "plugins/tinsmor/TinsmorPresets.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceRecipes.h"

#include <algorithm>
#include <cmath>

namespace tinsmor_ui
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

/** The knobs' top-left corners (face pixels) and sizes, in the order of `kKnobs`. */
struct KnobPlace
{
    int left, top, size;
};
constexpr std::array<KnobPlace, 6> kKnobPlaces{{
    {48, 372, 58},  // BLEND
    {161, 372, 58}, // RATE
    {147, 472, 86}, // DIVERGENCE
    {274, 372, 58}, // WARP
    {48, 486, 58},  // SPACE
    {274, 486, 58}, // MIX
}};

/** The pair of segments of each split mode value (4..9). */
constexpr std::array<std::pair<int, int>, 6> kPairs{{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
} // namespace

//==============================================================================
std::vector<int> modeSegments(float value)
{
    const float v = std::isfinite(value) ? std::round(std::clamp(value, -100.0f, 100.0f)) : 0.0f;
    const int index = std::clamp(static_cast<int>(v), 0, 9);
    if (index <= 3)
        return {index};
    const auto& pair = kPairs[static_cast<std::size_t>(index - 4)];
    return {pair.first, pair.second};
}

int modeValue(const std::vector<int>& selection)
{
    if (selection.empty())
        return 0;
    if (selection.size() == 1)
        return std::clamp(selection[0], 0, 3);
    const int lo = std::min(selection[0], selection[1]);
    const int hi = std::max(selection[0], selection[1]);
    for (std::size_t i = 0; i < kPairs.size(); ++i)
        if (kPairs[i] == std::pair{lo, hi})
            return static_cast<int>(i) + 4;
    return std::clamp(selection[0], 0, 3);
}

ModeSelector::ModeSelector(juce::RangedAudioParameter& mode)
    : SegChip(mode, std::vector<juce::String>(kModeSegments.begin(), kModeSegments.end()), kRoseChips)
{
    gestureWhenUnchanged = true;
    follow(); // the plain row's showing ran while this one was being built
}

void ModeSelector::show(float value)
{
    selection = modeSegments(value);
    unsigned mask = 0;
    for (int s : selection)
        mask |= 1u << static_cast<unsigned>(s);
    chosen = selection.front();
    light(mask);
}

float ModeSelector::valueForClick(int segment)
{
    const auto found = std::find(selection.begin(), selection.end(), segment);
    if (found != selection.end())
    {
        if (selection.size() > 1)
            selection.erase(found); // the last lit segment stays
    }
    else
    {
        selection.push_back(segment);
        if (selection.size() > 2)
            selection.erase(selection.begin());
    }
    const int value = modeValue(selection);
    show(static_cast<float>(value)); // a pair is held as (lower, higher) from here on
    return static_cast<float>(value);
}

//==============================================================================
std::pair<float, float> divergeNeedles(float position) noexcept
{
    const float a = std::clamp(position, 0.0f, 1.0f) * 2.5307274f;
    return {-a, a};
}

void DivergeLook::drawRotarySlider(
    juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float, juce::Slider&)
{
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    const float r = static_cast<float>(std::min(width, height)) / 2.0f - 2.0f;
    if (r <= 1.0f)
        return;
    const float ri = 0.66f * r;

    g.setColour(juce::Colour(0x63000000));
    g.fillEllipse(cx - r, cy - r + 0.1f * r, 2.0f * r, 2.0f * r);
    juce::ColourGradient body(juce::Colour(0xfff2f5f8), cx, cy - r, juce::Colour(0xffe6eaee), cx, cy + r, false);
    body.addColour(0.16, juce::Colour(0xffcdd3d9));
    body.addColour(0.4, juce::Colour(0xff5e656d));
    body.addColour(0.52, juce::Colour(0xff444a51));
    body.addColour(0.66, juce::Colour(0xff7c838c));
    body.addColour(0.85, juce::Colour(0xffe6eaee));
    g.setGradientFill(body);
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);

    // Ticks on the ring: majors at the quarters.
    const float m = 0.87f * r, b = 0.26f * r;
    for (int i = 0; i < 24; ++i)
    {
        const float theta = static_cast<float>(i) / 24.0f * 2.0f * kPi;
        const bool major = i % 6 == 0;
        const float length = (major ? 0.62f : 0.34f) * b;
        g.setColour(juce::Colour(major ? 0x99141518 : 0x66141518));
        g.drawLine(cx + (m - length / 2.0f) * std::cos(theta), cy + (m - length / 2.0f) * std::sin(theta),
                   cx + (m + length / 2.0f) * std::cos(theta), cy + (m + length / 2.0f) * std::sin(theta),
                   major ? 1.4f : 1.0f);
    }
    const auto arc = [&](float from, float to, juce::Colour c)
    {
        juce::Path p;
        p.addCentredArc(cx, cy, r - 0.8f, r - 0.8f, 0.0f, from, to, true);
        g.setColour(c);
        g.strokePath(p, juce::PathStrokeType(1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };
    arc(3.6128316f, 5.811947f, juce::Colour(0xcceef2f6));
    arc(0.47123894f, 2.670354f, juce::Colour(0x80202329));

    g.setColour(juce::Colour(0xff23262b));
    g.fillEllipse(cx - 0.74f * r, cy - 0.74f * r, 1.48f * r, 1.48f * r);
    g.setColour(juce::Colour(0xcc0c0d10));
    g.drawEllipse(cx - ri - 1.4f, cy - ri - 1.4f, 2.0f * (ri + 1.4f), 2.0f * (ri + 1.4f), 1.6f);

    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path inlay;
        inlay.addEllipse(cx - ri, cy - ri, 2.0f * ri, 2.0f * ri);
        g.reduceClipRegion(inlay);
        g.setColour(juce::Colour(0xff14111c));
        g.fillRect(juce::Rectangle<float>(cx - ri, cy - ri, ri, 2.0f * ri));
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0xffe9e1d0), cx, cy - ri, juce::Colour(0xffbdb6a7), cx, cy + ri, false));
        g.fillRect(juce::Rectangle<float>(cx, cy - ri, ri, 2.0f * ri));
        g.setColour(juce::Colour(0xcc000000));
        g.fillRect(juce::Rectangle<float>(cx - 0.8f, cy - ri, 1.6f, 2.0f * ri));
        const float e = 1.25f * ri, gx = cx - 0.35f * ri, gy = cy - 0.5f * ri;
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0x3dffffff), gx, gy, juce::Colour(0x00ffffff), gx, gy + e, true));
        g.fillEllipse(gx - e, gy - 0.7f * e, 2.0f * e, 1.4f * e);
    }

    const float needle = 0.92f * ri, tail = 0.16f * ri;
    const auto [left, right] = divergeNeedles(sliderPos);
    for (const float phi : {left, right})
    {
        juce::Path p;
        p.startNewSubPath(0.0f, -needle);
        p.lineTo(2.6f, -0.68f * needle);
        p.lineTo(1.95f, -0.12f * needle);
        p.lineTo(0.0f, tail);
        p.lineTo(-1.95f, -0.12f * needle);
        p.lineTo(-2.6f, -0.68f * needle);
        p.closeSubPath();
        p.applyTransform(juce::AffineTransform::rotation(phi).translated(cx, cy));
        const float dx = 2.6f * std::cos(phi), dy = 2.6f * std::sin(phi);
        juce::ColourGradient steel(juce::Colour(0xff70767f), cx - dx, cy - dy, juce::Colour(0xff70767f), cx + dx,
                                   cy + dy, false);
        steel.addColour(0.5, juce::Colour(0xfff4f7fa));
        g.setGradientFill(steel);
        g.fillPath(p);
        g.setColour(juce::Colour(0xcc14161a));
        g.strokePath(p, juce::PathStrokeType(0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour(juce::Colour(0xff2c3037));
    g.fillEllipse(cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xfff2f5f8), cx, cy - 4.0f, juce::Colour(0xff7c838c), cx, cy + 4.0f, false));
    g.fillEllipse(cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
    g.setColour(juce::Colour(0xffd23a3a));
    g.fillEllipse(cx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
    g.setColour(juce::Colour(0x88ffd9d9));
    g.fillEllipse(cx - 1.4f, cy - 1.6f, 1.6f, 1.6f);
}

//==============================================================================
tolvane::pedal::FacePolicy TinsmorAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    p.liveArea = {90, 185, 200, 44}; // the sway display
    p.presetFields = configurePresetStore;
    return p;
}

tolvane::pedal::PedalBrand TinsmorAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "TINSMOR";
    b.accent = col::rose2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::rose2, col::rose1, col::roseMid};
    b.lamp = kPowerDot;
    b.letteringSpacing = 3.0f;
    b.veil = juce::Colour(0x73140c1c);
    return b;
}

TinsmorAudioProcessorEditor::TinsmorAudioProcessorEditor(tinsmor::TinsmorAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    using tinsmor::Param;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kKnobs[i]);
    }
    knobs[2].setLookAndFeel(&divergeLook);

    if (auto* mode = pedalProcessor.parameter(Param::mode))
    {
        modeSelector = std::make_unique<ModeSelector>(*mode);
        modeSelector->onChange = chipClicked(true);
        addAndMakeVisible(*modeSelector);
    }

    // The rose chip rows: a cavern picked by hand is a sound of the player's own; a character is not.
    characterChips = bindChipRow(Param::character, {"DIGI", "BBD", "TAPE"}, kRoseChips, false);
    cavernChips = bindChipRow(Param::cavern, {"OFF", "ON", "DEEP"}, kRoseChips);

    // The bloom foot toggles "bloom" at the press, a hand edit like any other. Its hooks run before the
    // button's own press handling.
    bloomFoot.order = tolvane::widgets::FootSwitch::HookOrder::hookFirst;
    bloomFoot.setClickingTogglesState(false);
    bloomFoot.setTriggeredOnMouseDown(true);
    bloomFoot.onClick = [this]
    {
        setParameterIndex(Param::bloom, parameterIndex(Param::bloom) != 0 ? 0 : 1);
        bar.markManual();
        repaint();
    };
    addAndMakeVisible(bloomFoot);

    // A factory pick goes through the processor: a jump with a room swap, and the legacy values cleared.
    bar.setApplyFactory([this](int row) { pedal.setCurrentProgram(row); });
    // A user preset is a whole snapshot, legacy values included.
    bar.setApplyUser([this](const tolvane::pedal::UserPreset& preset)
                     { pedal.applyValues(presetSnapshot(preset.values, pedal.valuesNow())); });
    bar.setCapture([this] { return tolvane::pedal::UserPreset{{}, presetValues(pedal.valuesNow())}; });

    // A factory row matches within 0.004 and never while a legacy value sounds; user presets are not matched.
    bar.setMatcher(
        [this]
        {
            for (int row = 0; row < 16; ++row)
                if (pedal.matchesFactoryPreset(row))
                    return row + 1;
            return tolvane::pedal::PresetBar::kManualId;
        });

    finishConstruction();
}

TinsmorAudioProcessorEditor::~TinsmorAudioProcessorEditor()
{
    knobs[2].setLookAndFeel(nullptr);
}

void TinsmorAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPlaces[i].left, kKnobPlaces[i].top, kKnobPlaces[i].size, kKnobPlaces[i].size);
    if (modeSelector != nullptr)
        modeSelector->setBounds(85, 266, 210, 34);
    if (cavernChips != nullptr)
        cavernChips->setBounds(63, 326, 110, 22);
    if (characterChips != nullptr)
        characterChips->setBounds(187, 326, 130, 22);
    bypassFoot.setBounds(110, 637, 46, 46);
    bloomFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> TinsmorAudioProcessorEditor::otherFeet()
{
    return {&bloomFoot};
}

void TinsmorAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    if (!bypassed())
    {
        swayPhase += 0.045f;
        if (swayPhase >= 6.2831855f)
            swayPhase -= 6.2831855f;
    }
    const bool mono = processor.getTotalNumOutputChannels() < 2;
    if (mono != lastMonoOut)
        plan.whole = true;
    lastMonoOut = mono;
}

//==============================================================================
// Drawing

tolvane::materials::Face TinsmorAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face; // the whole body, every finish on
    face.body = tolvane::pedal::FaceRecipes::darkBody(col::body1, col::body2, col::body3);
    face.scaleInk = col::rose2;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        if (i == 2)
            continue; // the drawn DIVERGENCE knob has no well
        face.knobs.push_back(knobWell(knobs[i]));
    }
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, bloomFoot);
    return face;
}

void TinsmorAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::rose2, 110.0f);

    drawSpaced(g, "DRIFTING CHORUS", plainFont(8.5f), col::roseMid, 180.0f, 92.0f, 1.9f);
    const auto caption = alpha(col::rose2, 0xb2);
    drawSpaced(g, "MODE", plainFont(8.0f), caption, 180.0f, 202.0f, 1.6f);
    drawSpaced(g, "CAVERN", plainFont(8.0f), caption, 108.0f, 262.0f, 1.6f);
    drawSpaced(g, "CHARACTER", plainFont(8.0f), caption, 242.0f, 262.0f, 1.6f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::roseMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "BLOOM", plainFont(9.0f), col::roseMid, 237.0f, 642.0f, 2.0f);

    paintMakerMark(g, col::label);
}

void TinsmorAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const bool off = bypassed();
    const float k = off ? 0.25f : 1.0f;

    // The sway display: two waves and the boat riding the second.
    const auto wave = [&](float phase, float amplitude, juce::Colour c, float thickness)
    {
        juce::Path p;
        for (int i = 0; i <= 48; ++i)
        {
            const float t = static_cast<float>(i) / 48.0f;
            const juce::Point<float> at{84.0f + 192.0f * t, 150.0f + amplitude * std::sin(phase + 3.0f * kPi * t)};
            if (i == 0)
                p.startNewSubPath(at);
            else
                p.lineTo(at);
        }
        g.setColour(c.withMultipliedAlpha(k));
        g.strokePath(p, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    wave(swayPhase, 9.0f, col::rose3, 2.0f);
    wave(swayPhase + 1.9f, 11.0f, col::rose2, 2.4f);
    const float yb = 150.0f + 11.0f * std::sin(swayPhase + 1.9f + 1.5f * kPi) - 3.0f;
    const float tilt = 0.18f * std::cos(swayPhase + 1.9f);
    juce::Path boat;
    boat.startNewSubPath(-9.0f, 0.0f);
    boat.lineTo(9.0f, 0.0f);
    boat.lineTo(5.0f, 5.0f);
    boat.lineTo(-5.0f, 5.0f);
    boat.closeSubPath();
    boat.startNewSubPath(0.0f, 0.0f);
    boat.lineTo(0.0f, -9.0f);
    boat.lineTo(6.0f, -2.0f);
    boat.lineTo(0.0f, -2.0f);
    boat.applyTransform(juce::AffineTransform::rotation(tilt).translated(180.0f, yb));
    g.setColour(col::rose1.withMultipliedAlpha(k));
    g.fillPath(boat);

    // Captions and values under the knobs.
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& place = kKnobPlaces[i];
        const float cx = static_cast<float>(place.left - 10) + static_cast<float>(place.size) / 2.0f;
        const float bottom = static_cast<float>(place.top - 60 + place.size);
        drawSpaced(g, kParamLabels[i], plainFont(9.0f), col::label, cx, bottom + 11.0f, 1.6f);
        g.setFont(plainFont(9.0f));
        g.setColour(col::roseMid);
        g.drawText(valueText(static_cast<int>(i), paramValue(kKnobs[i])),
                   juce::Rectangle<float>(cx - 22.0f, bottom + 14.0f, 44.0f, 11.0f), juce::Justification::centred,
                   true);
    }

    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, !off, col::ledwhite, juce::Colour(0xff342e3e));
    // The bloom lamp is dark while bypassed, and glows softer than the bypass lamp (0.6 in its middle).
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, !off && paramValue(tinsmor::Param::bloom) > 0.5f,
                                               col::rose2, juce::Colour(0xff2c2440), 0.6f / 0.85f);
}

} // namespace tinsmor_ui
