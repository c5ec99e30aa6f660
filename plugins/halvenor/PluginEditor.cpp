#include "plugins/halvenor/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace halvenor_ui
{
namespace
{
using halvenor::Param;
using tolvane::light::drawSpaced;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::Colour withAlphaFraction(juce::Colour c, float alpha)
{
    return c.withAlpha(alphaByte(alpha));
}

/** The knobs' typing box: the value with two decimals, dark ink on the light neon. */
const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::raw2dp, 52, col::neon1,
                                                    juce::Colour(0xFF0A140D), std::nullopt};

tolvane::widgets::ChipRowBehaviour sceneBehaviour()
{
    tolvane::widgets::ChipRowBehaviour b;
    b.repaintOnSameClick = true;
    return b;
}

constexpr float kSignAngle = -0.2269f;
constexpr float kDimmed = 0.35f;
} // namespace

//==============================================================================
tolvane::materials::ChipPalette chipPalette()
{
    return tolvane::materials::darkCoatChips(col::neon1, col::neon2, col::neon3, juce::Colour(0xFF0A140D), col::faint);
}

juce::uint8 alphaByte(float alpha)
{
    if (!(alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return static_cast<juce::uint8>(std::lround(alpha * 255.0f));
}

juce::String readoutText(int index, double value)
{
    const auto percent = [value] { return juce::String(static_cast<int>(std::nearbyint(value * 100.0))); };
    switch (index)
    {
    case 0:
        if (value <= 0.004)
            return "NOBODY CAME";
        if (value >= 0.996)
            return "SOLD OUT";
        return percent();
    case 1:
        if (value < 0.2)
            return "OUT BACK";
        if (value < 0.4)
            return "THE DIVE";
        if (value < 0.6)
            return "THE KITCHEN";
        if (value < 0.8)
            return "V.F.W. HALL";
        return "EMPTY ARENA";
    default:
        return percent();
    }
}

int chainLinks(float topX, float bottomX, float bottomY)
{
    const float dx = bottomX - topX, dy = bottomY - 97.0f;
    const int n = static_cast<int>(std::sqrt(dx * dx + dy * dy) / 7.0f);
    return n >= 4 ? n : 3;
}

//==============================================================================
tolvane::pedal::FacePolicy HalvenorAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.enclosure = {10.0f, 60.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    p.bar = tolvane::pedal::BarGeometry::h820;
    p.liveArea = {}; // the tick asks for the animated band itself
    // The user presets live in the pedal's own folder, not the one named after the processor.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config) { config = presetConfig(); };
    return p;
}

tolvane::pedal::PedalBrand HalvenorAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "THE HALVENOR";
    b.accent = col::neon2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::neon2, col::neon1, col::neonMid};
    b.letteringHeight = 25.0f;
    b.letteringSpacing = 1.2f;
    b.letteringBaseline = 62.0f;
    b.versionBaseline = 73.0f;
    b.veil = juce::Colour(0x730A0704);
    // Updates and snapshots go by the short name, whatever the processor calls itself.
    b.productId = "halvenor";
    return b;
}

tolvane::pedal::PresetStoreConfig HalvenorAudioProcessorEditor::presetConfig()
{
    auto config = tolvane::pedal::presetStoreConfig(halvenor::kParams, "TheHalvenor");
    // A preset written by hand that lacks a knob reads it as 0, and one that lacks "clap" reads it as on.
    for (auto& field : config.fields)
    {
        if (field.kind == tolvane::pedal::PresetField::f32)
            field.fallback = 0.0;
        if (field.attr == juce::Identifier(tolvane::pedal::idText(halvenor::Param::clap)))
        {
            field.kind = tolvane::pedal::PresetField::i32;
            field.fallback = 1.0;
        }
    }
    return config;
}

HalvenorAudioProcessorEditor::HalvenorAudioProcessorEditor(halvenor::HalvenorAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), venueProcessor(processor), clapChip({chipPalette()}, "CLAP"),
      sceneSelector(tolvane::widgets::DetailPaint{chipPalette()}, sceneBehaviour())
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], halvenor::kKnobs[i], {true, true}); // JUCE's own arc
    }

    clapChip.setButtonText("CLAP");
    clapChip.setClickingTogglesState(true);
    clapChip.onUserToggle = [this]
    {
        bar.markManual();
        repaint();
    };
    addAndMakeVisible(clapChip);
    clapAttachment = bindButton(halvenor::Param::clap, clapChip);

    sceneSelector.items = {"NONE", "RAIN", "DOG PARK"};
    bindSelector(sceneSelector, Param::scene);

    // The preset bar in the room's colours.
    presetBarLook.indexOutline = juce::Colour(0xFF2B271F);
    presetBarLook.indexFill = juce::Colour(0x59000000);
    presetBarLook.indexInk = col::neon2.interpolatedWith(juce::Colours::white, 0.5f);
    presetBarLook.nameInk = col::label;
    presetBarLook.stepFill = juce::Colour(0xFF12100B);
    presetBarLook.stepOutline = juce::Colour(0x1AFFFFFF);
    presetBarLook.stepGlyph = col::label;
    presetBarLook.menuInk = col::neon2;
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xFF12100B));
    presetBox.setColour(juce::ComboBox::textColourId, col::label);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xFF2B271F));
    presetBox.setColour(juce::ComboBox::arrowColourId, col::faint);
    presetBarLook.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xFF12100B));
    presetBarLook.setColour(juce::PopupMenu::textColourId, col::label);
    presetBarLook.setColour(juce::PopupMenu::highlightedBackgroundColourId, col::neon3);

    // The lamp is drawn on the face; the shell's clickable power dot is not used.
    powerDot.setVisible(false);

    // A drag keeps the preset shown (only a typed value is a hand edit), and the step buttons walk the factory
    // presets from the processor's current program, whatever the box shows.
    // The older pedals' bar: user presets from 100, nothing selected reads "Manual", "Name this preset:".
    auto rules = tolvane::pedal::olderPedalsBar(bar.policy());
    rules.headings = false; // the factory rows, then a separator and the user presets
    bar.setPolicy(rules);
    // Factory picks go through the processor, so its current program follows; the box opens on a factory row
    // only (user presets are never matched).
    bar.setApplyFactory([this](int row) { venueProcessor.setCurrentProgram(row); });
    bar.setMatcher([this] { return presetIdForParams(); });
    bar.setAfterApply(
        [this]
        {
            followSelectors();
            repaint();
        });

    finishConstruction();
}

int HalvenorAudioProcessorEditor::presetIdForParams() const
{
    const float attendance = paramValue(Param::attendance);
    const float tipped = paramValue(Param::tipped);
    const float mix = paramValue(Param::mix);
    const bool clap = paramValue(Param::clap) > 0.5f;
    const int scene = parameterIndex(Param::scene);
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 0.002f; };
    for (std::size_t row = 0; row < halvenor::kFactoryPresets.rows.size(); ++row)
    {
        const auto& v = halvenor::kFactoryPresets.rows[row].values;
        if (near(v[0], attendance) && near(v[1], tipped) && near(v[2], mix) && (v[3] > 0.5f) == clap &&
            static_cast<int>(v[4]) == scene)
            return static_cast<int>(row) + 1;
    }
    return bar.manualId();
}

HalvenorAudioProcessorEditor::~HalvenorAudioProcessorEditor() = default;

void HalvenorAudioProcessorEditor::layoutControls()
{
    knobs[0].setBounds(48, 512, 64, 64);
    knobs[1].setBounds(158, 512, 64, 64);
    knobs[2].setBounds(268, 512, 64, 64);
    clapChip.setBounds(162, 418, 56, 22);
    sceneSelector.setBounds(97, 466, 186, 22);
    bypassFoot.setBounds(167, 700, 46, 46);
}

void HalvenorAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const auto& shown = venueProcessor.readings();
    const int venue = shown.venue.load(std::memory_order_relaxed);
    const bool crowd = venue < 0 || halvenor::HalvenorAudioProcessor::venueHasCrowd(venue);
    tolvane::pedal::fadeTo(clapChip, crowd ? 1.0f : kDimmed);

    followSelectors();

    const bool active = venue <= 0;
    if (active != sceneActive)
    {
        sceneActive = active;
        sceneSelector.setAlpha(active ? 1.0f : kDimmed);
        plan.whole = true;
    }

    const float energy = std::max(shown.tailEnergy.load(std::memory_order_relaxed), 0.0f);
    const float level = std::isfinite(energy) ? std::min(1.0f, 6.0f * std::sqrt(energy)) : 0.0f;
    tolvane::dsp::glide(tailGlow, level, 0.12f);
    signLight = shown.signPos.load(std::memory_order_relaxed) >= 0 ? shown.signLight.load(std::memory_order_relaxed)
                                                                    : 0.0f;
    if (!bypassed())
    {
        animClock += 1.0 / 30.0;
        plan.areas.push_back(juce::Rectangle<int>(0, 97, getWidth(), std::min(getHeight(), 705) - 97));
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face HalvenorAudioProcessorEditor::enclosure() const
{
    juce::ColourGradient body(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.55, col::body2);
    tolvane::materials::Face face;
    face.bounds = {0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    face.radius = 26.0f;
    face.body = body;
    face.scaleInk = col::neon2;
    face.gloss = true;
    face.paintBody = false; // the face paints its own body and specks first
    face.screws = face.grain = face.vignette = face.bevel = true;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    return face;
}

void HalvenorAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    const auto face = enclosure();
    g.setGradientFill(face.body);
    g.fillRoundedRectangle(face.bounds, face.radius);
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(face.bounds, face.radius);
        g.reduceClipRegion(clip);
        g.setColour(juce::Colour(0x0D000000));
        for (int j = 0; j < 90; ++j)
        {
            const int k = (13 * j) % 17;
            const float sz = 1.0f + static_cast<float>(k % 3);
            const float x = std::fmod(static_cast<float>(j + 3) * 17.13f, 360.0f);
            const float y = std::fmod(static_cast<float>(j + 7) * 41.77f, 640.0f) + 90.0f;
            g.fillEllipse(x, y, sz, 0.8f * sz);
        }
    }
    tolvane::materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());

    g.setGradientFill(juce::ColourGradient(col::neon2.withAlpha(0.0f), 74.0f, 77.0f, col::neon2, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(74.0f, 77.0f, 106.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(col::neon2, 180.0f, 77.0f, col::neon2.withAlpha(0.0f), 286.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 106.0f, 1.4f));

    drawSpaced(g, "THE EMPTY VENUE REVERB", plainFont(8.5f), col::neonMid, 180.0f, 92.0f, 1.4f);
    drawSpaced(g, "ATTENDANCE", plainFont(9.0f), col::label, 70.0f, 527.0f, 1.6f);
    drawSpaced(g, "TIPPED", plainFont(9.0f), col::label, 180.0f, 527.0f, 1.6f);
    drawSpaced(g, "MIX", plainFont(9.0f), col::label, 290.0f, 527.0f, 1.6f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::neonMid, 180.0f, 702.0f, 2.0f);
    tolvane::light::drawHouseMark(g, {138.0f, 716.0f, 15.0f, 15.0f});
    drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 728.0f, 3.2f);
}

void HalvenorAudioProcessorEditor::drawExitSign(juce::Graphics& g, float glow, float light)
{
    const bool lit = light > 0.001f;

    // The chains, not rotated: from the ceiling hooks to the sign's turned corners.
    const auto chain = [&g](float topX, float bottomX, float bottomY)
    {
        const float dx = bottomX - topX, dy = bottomY - 97.0f;
        const int links = chainLinks(topX, bottomX, bottomY);
        for (int j = 0; j < links; ++j)
        {
            const float t = static_cast<float>(j) / static_cast<float>(links - 1);
            const float x = topX + t * dx, y = 97.0f + t * dy;
            if (j % 2 == 1)
            {
                g.setColour(juce::Colour(0xFF453C30));
                g.drawEllipse(x - 1.6f, y - 3.2f, 3.2f, 6.4f, 1.1f);
            }
            else
            {
                g.setColour(juce::Colour(0xFF372F25));
                g.drawEllipse(x - 2.4f, y - 2.6f, 4.8f, 5.2f, 1.1f);
            }
        }
        g.setColour(juce::Colour(0xFF4A4136));
        g.fillEllipse(topX - 2.2f, 94.8f, 4.4f, 4.4f);
    };
    chain(114.2448f, 106.2448f, 181.2654f);
    chain(238.7076f, 240.7076f, 150.2212f);

    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::rotation(kSignAngle, 180.0f, 194.0f));

    g.setColour(juce::Colour(0xFF14110C));
    g.fillRoundedRectangle(95.0f, 163.0f, 170.0f, 62.0f, 9.0f);
    g.setColour(juce::Colour(0x2EFFFFFF));
    g.drawRoundedRectangle(96.0f, 164.0f, 168.0f, 60.0f, 8.0f, 1.4f);
    g.setColour(juce::Colour(0x40000000));
    g.drawRoundedRectangle(99.0f, 167.0f, 162.0f, 54.0f, 6.0f, 1.0f);

    const juce::Colour red(0xFFE5352B);
    const juce::Colour c1 = lit ? col::neon1.interpolatedWith(red, 0.85f) : col::neon1;
    const juce::Colour c2 = lit ? col::neon2.interpolatedWith(red, 0.85f) : col::neon2;

    const float f = lit ? light * 0.9f + 0.1f : 1.0f;
    const float h = (glow * 0.1f + 0.05f) * f;
    g.setColour(withAlphaFraction(c2, h / 3.0f));
    g.fillRoundedRectangle(53.0f, 133.6f, 254.0f, 120.8f, 18.0f);
    g.setColour(withAlphaFraction(c2, h * 0.5f));
    g.fillRoundedRectangle(67.0f, 143.4f, 226.0f, 101.2f, 18.0f);
    g.setColour(withAlphaFraction(c2, h));
    g.fillRoundedRectangle(81.0f, 153.2f, 198.0f, 81.6f, 18.0f);

    g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 42.0f, juce::Font::bold));
    g.setColour(col::neon3.withAlpha(static_cast<juce::uint8>(0xE6)));
    g.drawText("EXIT", juce::Rectangle<float>(95.0f, 164.5f, 170.0f, 62.0f), juce::Justification::centred, true);
    g.setColour(withAlphaFraction(c1, (glow * 0.45f + 0.55f) * (lit ? light * 0.75f + 0.25f : 1.0f)));
    g.drawText("EXIT", juce::Rectangle<float>(95.0f, 163.0f, 170.0f, 62.0f), juce::Justification::centred, true);

    if (glow < 0.35f && !lit)
    {
        g.setColour(withAlphaFraction(col::body2, 0.35f - glow));
        g.fillRect(170.0f, 178.0f, 22.0f, 32.0f);
    }
}

void HalvenorAudioProcessorEditor::drawWisps(juce::Graphics& g, float glow, float light, double clock)
{
    const bool lit = light > 0.001f;
    const juce::Colour colour(lit ? 0xFFD8B0A8 : 0xFFC4CDB4);
    const float base = glow * 0.115f + 0.058f;
    const float f = lit ? light * 0.9f + 0.1f : 1.0f;
    const auto tf = static_cast<float>(clock);
    for (int i = 0; i < 9; ++i)
    {
        const auto fi = static_cast<float>(i);
        const float a = std::sin(2.13f * fi + tf * (0.086f - 0.0052f * fi));
        const float b = std::sin(1.7f * fi + 0.054f * tf);
        const float c = std::sin(0.9f * fi + 0.031f * tf);
        const double d = clock / (30.0 * i + 120.0) + 0.137 * i;
        double pd = d - std::trunc(d);
        if (pd < 0.0)
            pd += 1.0;
        const auto p = static_cast<float>(pd);
        const float u = std::clamp(p / 0.14f, 0.0f, 1.0f);
        const float v = std::clamp((1.0f - p) / 0.14f, 0.0f, 1.0f);
        const float fade = u * u * (3.0f - 2.0f * u) * v * v * (3.0f - 2.0f * v);
        const float w = i < 3 ? 1.0f : 1.0f - 0.1f * (fi - 2.0f);
        const float strength = w * base * f * fade;
        if (strength <= 0.004f)
            continue;
        const float cx = 180.0f + (p - 0.5f) * 90.0f + a * (6.0f * fi + 18.0f);
        const float cy = 112.0f + 44.0f * fi + 9.0f * b - 22.0f * c;
        const float r = 56.0f + 10.0f * fi + 12.0f * std::sin(fi + 0.066f * tf);
        const float q = 0.44f + 0.15f * std::sin(1.31f * fi) + 0.07f * std::sin(0.037f * tf + fi);
        const float theta = 0.4f * std::sin(0.77f * fi + 0.026f * tf) + 0.19f * fi;

        juce::Graphics::ScopedSaveState saved(g);
        g.addTransform(juce::AffineTransform::scale(1.0f, q, cx, cy).rotated(theta, cx, cy));

        juce::ColourGradient outer(withAlphaFraction(colour, strength), cx, cy, colour.withAlpha(0.0f), cx + r, cy, true);
        outer.addColour(0.3, withAlphaFraction(colour, 0.6f * strength));
        outer.addColour(0.58, withAlphaFraction(colour, 0.25f * strength));
        outer.addColour(0.8, withAlphaFraction(colour, 0.07f * strength));
        g.setGradientFill(outer);
        g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);

        const float r2 = r * (0.38f + 0.1f * std::sin(2.2f * fi + 0.049f * tf));
        const float gx = cx + 0.18f * r2, gy = cy - 0.12f * r2;
        juce::ColourGradient core(withAlphaFraction(colour, 0.7f * strength), gx, gy, colour.withAlpha(0.0f),
                                  cx + 1.48f * r2, gy, true);
        core.addColour(0.34, withAlphaFraction(colour, 0.36f * strength));
        core.addColour(0.66, withAlphaFraction(colour, 0.11f * strength));
        g.setGradientFill(core);
        g.fillEllipse(cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);
    }
}

void HalvenorAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool off = bypassed();
    const float glow = off ? 0.0f : tailGlow;
    const float light = off ? 0.0f : signLight;
    drawExitSign(g, glow, light);
    drawWisps(g, glow, light, animClock);

    g.setFont(plainFont(9.0f));
    g.setColour(col::neonMid);
    for (std::size_t k = 0; k < knobs.size(); ++k)
        g.drawText(readoutText(static_cast<int>(k), knobs[k].getValue()),
                   juce::Rectangle<float>(cx2[k] - 40.0f, 530.0f, 80.0f, 11.0f), juce::Justification::centred, true);

    const auto faintByte = static_cast<int>(std::lround(col::faint.getAlpha() * (sceneActive ? 1.0f : kDimmed)));
    drawSpaced(g, "SCENE", plainFont(8.0f), col::faint.withAlpha(static_cast<juce::uint8>(std::min(255, faintByte))),
               180.0f, 402.0f, 1.6f);

    // The lamp: glowing with the tail while the effect runs, dark while bypassed.
    const float lampLevel = tailGlow * 0.45f + 0.35f;
    tolvane::pedal::FaceChrome::paintFootLamp(g, juce::Colour(0xFF2B2620), col::ledwhite,
                                              off ? std::nullopt : std::optional<float>(lampLevel));
}

} // namespace halvenor_ui
