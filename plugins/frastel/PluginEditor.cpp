#include "plugins/frastel/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace frastel_ui
{
namespace
{
using frastel::Param;
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

/** `c` with its alpha multiplied by `a` (clamped to 0..1). */
juce::Colour faded(juce::Colour c, float a)
{
    return c.withMultipliedAlpha(juce::jlimit(0.0f, 1.0f, a));
}

/** `c` with the alpha byte `a`. */
juce::Colour withAlphaByte(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(juce::jlimit(0, 255, a)));
}

/** The knobs' places on the face (left, top, size), in the order of `frastel::kKnobs`. */
struct KnobPlace
{
    int left, top, size;
};
constexpr std::array<KnobPlace, 6> kKnobPlaces{{
    {49, 295, 58},  // RATE
    {161, 295, 58}, // DEPTH
    {263, 285, 78}, // COLOR
    {49, 492, 58},  // WIDTH
    {161, 492, 58}, // TONE
    {273, 492, 58}, // MIX
}};
constexpr std::array<const char*, 6> kKnobLabels{"RATE", "DEPTH", "COLOR", "WIDTH", "TONE", "MIX"};
constexpr int kColourKnob = 2;
constexpr int kDepthKnob = 1;
constexpr int kWidthKnob = 3;

/** The chip rows: parameter, labels and place on the face. */
struct ChipPlace
{
    Param param;
    std::array<const char*, 3> labels;
    int count;
    juce::Rectangle<int> bounds;
};
const std::array<ChipPlace, 5> kChipPlaces{{
    {Param::mode, {"CHORUS", "ROTARY", "FLANGE"}, 3, {25, 413, 106, 22}},
    {Param::colorvoice, {"BRAID", "DETUNE", "HALO"}, 3, {137, 413, 106, 22}},
    {Param::character, {"DIGI", "BBD", "TAPE"}, 3, {249, 413, 106, 22}},
    {Param::shape, {"SINE", "TRI", "SWIRL"}, 3, {137, 455, 106, 22}},
    {Param::fsw2mode, {"RAMP", "BLOOM", ""}, 2, {132, 593, 116, 20}},
}};
constexpr int kShapeChips = 3;
constexpr int kVoiceChips = 1;

constexpr float kDimmed = 89.0f / 255.0f;

/** The user presets also keep "voices", after "character": stored with each preset (the face writes 0) and
    never applied. */
void addVoicesField(tolvane::pedal::PresetStoreConfig& config)
{
    auto& fields = config.fields;
    const auto character = std::find_if(fields.begin(), fields.end(),
                                        [](const tolvane::pedal::PresetField& f)
                                        { return f.attr.toString() == tolvane::pedal::idText(Param::character); });
    fields.insert(character == fields.end() ? fields.end() : character + 1,
                  {juce::Identifier("voices"), tolvane::pedal::PresetField::i32, 0.0,
                   static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max())});
}

/** Wraps a phase into 0..2 pi. */
float wrapped(float phase)
{
    while (phase >= kTwoPi)
        phase -= kTwoPi;
    while (phase < 0.0f)
        phase += kTwoPi;
    return phase;
}
} // namespace

juce::Colour pal(float t)
{
    static const std::array<juce::Colour, 4> stops{col::halo0, col::halo1, col::halo2, col::halo3};
    const float u = juce::jlimit(0.0f, 1.0f, std::isfinite(t) ? t : 0.0f) * 3.0f;
    const int i = std::min(2, static_cast<int>(u));
    return stops[static_cast<std::size_t>(i)].interpolatedWith(stops[static_cast<std::size_t>(i + 1)],
                                                               u - static_cast<float>(i));
}

Dimming Dimming::of(int mode, int character, float color, bool bloom, bool mono) noexcept
{
    Dimming d;
    d.depth = mode == 1 && character != 2;
    d.shape = mode == 1;
    d.colourVoice = mode == 0 && !(color > 0.5f) && !bloom;
    d.width = mono;
    return d;
}

std::uint64_t Dimming::knobMask() const noexcept
{
    return (depth ? std::uint64_t{1} << kDepthKnob : 0) | (width ? std::uint64_t{1} << kWidthKnob : 0);
}

//==============================================================================
tolvane::pedal::FacePolicy FrastelAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.enclosureRadius = 24.0f;
    p.liveArea = kHaloArea;
    p.presetFields = addVoicesField;
    return p;
}

tolvane::pedal::PedalBrand FrastelAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "FRASTEL";
    b.accent = col::iris2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::iris2, col::iris1, col::irisMid};
    b.lamp = kPowerDot;
    b.letteringBaseline = 54.0f;
    b.letteringHeight = 30.0f;
    b.letteringSpacing = 3.0f;
    b.versionBaseline = 65.0f;
    b.veil = juce::Colour(0x73140c1c);
    return b;
}

FrastelAudioProcessorEditor::FrastelAudioProcessorEditor(frastel::FrastelAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    // The preset bar in the pedal's own dark violet.
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a3346));
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::textColourOffId, col::label);
    colourPresetBar(juce::Colour(0xff17121e), juce::Colour(0xff2c2438), col::ink);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], frastel::kKnobs[i]);
    }
    for (std::size_t i = 0; i < chips.size(); ++i)
    {
        const auto& place = kChipPlaces[i];
        std::vector<juce::String> labels;
        for (int k = 0; k < place.count; ++k)
            labels.emplace_back(place.labels[static_cast<std::size_t>(k)]);
        chips[i] = bindChipRow(place.param, std::move(labels), kTray);
    }

    secondFoot.setClickingTogglesState(false);
    secondFoot.order = tolvane::widgets::FootSwitch::HookOrder::buttonFirst;
    secondFoot.onPress = [this] { pressSecondFoot(); };
    secondFoot.onRelease = [this] { releaseSecondFoot(); };
    addAndMakeVisible(secondFoot);

    bar.setMatcher([this] { return matchingPresetId(); });
    finishConstruction();
}

FrastelAudioProcessorEditor::~FrastelAudioProcessorEditor() = default;

void FrastelAudioProcessorEditor::pressSecondFoot()
{
    if (parameterIndex(Param::fsw2mode) == 1)
    {
        setSwitchParameter(Param::bloom, true);
        bloomHeld = true;
    }
    else
        setSwitchParameter(Param::ramp, !(paramValue(Param::ramp) > 0.5f));
    repaint();
}

void FrastelAudioProcessorEditor::releaseSecondFoot()
{
    // Whatever the switch's mode is now: a bloom the press began ends with the release.
    if (bloomHeld)
    {
        setSwitchParameter(Param::bloom, false);
        bloomHeld = false;
    }
    repaint();
}

int FrastelAudioProcessorEditor::matchingPresetId() const
{
    const auto& fields = presets.config().fields;
    std::vector<double> current;
    for (const auto& f : fields)
    {
        const auto* value = tree.getRawParameterValue(f.attr.toString());
        current.push_back(value != nullptr ? static_cast<double>(value->load()) : 0.0);
    }
    const auto same = [&](const tolvane::pedal::UserPreset& stored)
    {
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            const auto id = fields[i].attr.toString();
            if (id == tolvane::pedal::idText(Param::trim) || id == "voices")
                continue;
            const double want = i < stored.values.size() ? stored.values[i] : fields[i].fallback;
            if (fields[i].kind == tolvane::pedal::PresetField::f32)
            {
                if (!(std::abs(static_cast<float>(current[i]) - static_cast<float>(want)) <= 0.004f))
                    return false;
            }
            else if (std::lround(current[i]) != std::lround(want))
                return false;
        }
        return true;
    };
    const auto factory = tolvane::pedal::factoryPresets(pedal.programTable(), presets.config());
    for (std::size_t row = 0; row < factory.size(); ++row)
        if (same(factory[row]))
            return static_cast<int>(row) + 1;
    for (int i = 0; i < presets.size(); ++i)
        if (same(presets.presets()[static_cast<std::size_t>(i)]))
            return tolvane::pedal::PresetBar::userIdFor(tolvane::pedal::PresetBar::kUserBase, i);
    return tolvane::pedal::PresetBar::kManualId;
}

void FrastelAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPlaces[i].left, kKnobPlaces[i].top, kKnobPlaces[i].size, kKnobPlaces[i].size);
    for (std::size_t i = 0; i < chips.size(); ++i)
        if (chips[i] != nullptr)
            chips[i]->setBounds(kChipPlaces[i].bounds);
    bypassFoot.setBounds(110, 637, 46, 46);
    secondFoot.setBounds(224, 637, 46, 46);
}

void FrastelAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool off = bypassed();
    const int mode = parameterIndex(Param::mode);
    const auto& readings = pedal.readings();
    const float colour = readings.colour.load(std::memory_order_relaxed);
    if (!off)
    {
        ringPhase = wrapped(ringPhase + 0.05f);
        lobePhase0 = wrapped(lobePhase0 + 0.04f);
        lobePhase1 = wrapped(lobePhase1 - 0.03f);
        lobePhase2 = wrapped(lobePhase2 + 0.052f);
        float speed = 0.0f;
        if (mode == 1)
            speed = std::max(0.0f, readings.rotorRate.load(std::memory_order_relaxed));
        else if (parameterIndex(Param::colorvoice) == 0 && colour > 0.04f)
            speed = readings.braidRate.load(std::memory_order_relaxed);
        float angle = spinAngle + speed * kTwoPi / 30.0f;
        const bool turned = angle >= kTwoPi;
        spinAngle = std::isfinite(angle) ? wrapped(angle) : 0.0f;
        pulse = turned ? 1.0f : (pulse * 0.72f < 0.004f ? 0.0f : pulse * 0.72f);
    }

    const bool mono = processor.getTotalNumOutputChannels() < 2;
    const auto dim = Dimming::of(mode, parameterIndex(Param::character), paramValue(Param::color),
                                 paramValue(Param::bloom) > 0.5f, mono);
    knobs[kDepthKnob].setAlpha(dim.depth ? kDimmed : 1.0f);
    knobs[kWidthKnob].setAlpha(dim.width ? kDimmed : 1.0f);
    if (chips[kShapeChips] != nullptr)
        chips[kShapeChips]->setAlpha(dim.shape ? kDimmed : 1.0f);
    if (chips[kVoiceChips] != nullptr)
        chips[kVoiceChips]->setAlpha(dim.colourVoice ? kDimmed : 1.0f);
    followDimMask(tolvane::pedal::knobDimMask(knobs), plan); // the cached wells are drawn at the knobs' opacity

    if (mono != monoOutput)
        plan.whole = true;
    monoOutput = mono;

    const float level = juce::jlimit(0.0f, 1.0f, std::isfinite(colour) ? colour : 0.0f);
    const bool levelMoved =
        std::abs(level - lastColourLevel) > 0.0001f || ((level > 0.04f) != (lastColourLevel > 0.04f));
    if (plan.whole || !off || levelMoved)
        lastColourLevel = level;
    // While the pedal runs the shell repaints the halo every tick; bypassed, only a moving colour does.
    if (off && levelMoved)
        plan.areas.push_back(kHaloArea.getIntersection(getLocalBounds()));
}

//==============================================================================
// Drawing

tolvane::materials::Face FrastelAudioProcessorEditor::enclosure() const
{
    juce::ColourGradient body(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.55, col::body2);
    tolvane::materials::Face face;
    face.bounds = {0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight};
    face.radius = 24.0f;
    face.body = body;
    face.scaleInk = col::iris2;
    face.gloss = face.paintBody = face.screws = face.grain = face.vignette = face.bevel = true;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto well = knobWell(knobs[i]);
        well.scale = i != kColourKnob; // COLOR is ringed by the live layer instead
        face.knobs.push_back(well);
    }
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, secondFoot);
    return face;
}

void FrastelAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    const auto clear = col::iris2.withAlpha(0.0f);
    g.setGradientFill(juce::ColourGradient(clear, 55.0f, 68.0f, col::iris2, 180.0f, 68.0f, false));
    g.fillRect(juce::Rectangle<float>(55.0f, 68.0f, 125.0f, 1.3f));
    g.setGradientFill(juce::ColourGradient(col::iris2, 180.0f, 68.0f, clear, 305.0f, 68.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 68.0f, 125.0f, 1.3f));

    drawSpaced(g, juce::String::fromUTF8("CHORUS  \xc2\xb7  ROTARY  \xc2\xb7  FLANGER"), plainFont(8.0f), col::irisMid,
               180.0f, 82.0f, 1.7f);
    paintMakerMark(g, col::label);
}

void FrastelAudioProcessorEditor::drawHalo(juce::Graphics& g, float level, bool on) const
{
    const float cx = 180.0f, cy = 152.0f;
    const float dim = on ? 1.0f : 0.25f;
    const float L = level;

    const float r = 56.0f * (0.75f + 0.35f * L);
    juce::ColourGradient glow(faded(pal(0.0f), (0.3f + 0.55f * L) * dim), cx, cy, col::halo3.withAlpha(0.0f), cx + r,
                              cy, true);
    glow.addColour(0.35, faded(pal(0.34f), (0.28f + 0.5f * L) * dim));
    glow.addColour(0.72, faded(pal(0.68f), (0.18f + 0.35f * L) * dim));
    g.setGradientFill(glow);
    g.fillEllipse(cx - 1.15f * r, cy - 1.15f * r, 2.3f * r, 2.3f * r);

    for (int i = 0; i < 5; ++i)
    {
        const float radius = 56.0f * (0.30f + 0.155f * static_cast<float>(i)) +
                             std::sin(ringPhase + static_cast<float>(i) * kPi / 2.0f) * (2.5f + 7.0f * L);
        g.setColour(faded(pal(static_cast<float>(i) / 4.0f), (0.2f + 0.55f * L) * dim));
        g.drawEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, 1.0f + 1.4f * L);
    }

    const auto lobes = [&](int n, float phase, float rotation, float radius, float t, float thickness)
    {
        juce::Path p;
        for (int k = 0; k <= 128; ++k)
        {
            const float a = kTwoPi * static_cast<float>(k) / 128.0f;
            const float rho = radius * (0.7f + 0.3f * std::sin(static_cast<float>(n) * a + phase));
            const juce::Point<float> at{cx + rho * std::cos(a + rotation), cy + rho * std::sin(a + rotation)};
            if (k == 0)
                p.startNewSubPath(at);
            else
                p.lineTo(at);
        }
        p.closeSubPath();
        g.setColour(faded(pal(t), (0.18f + 0.5f * L) * dim));
        g.strokePath(p, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    const float r2 = 56.0f * (0.52f + 0.4f * L);
    const int mode = parameterIndex(Param::mode);
    if (mode == 1 || (parameterIndex(Param::colorvoice) == 0 && L > 0.04f))
    {
        lobes(3, 0.0f, spinAngle, r2, 0.06f, 1.7f);
        lobes(5, 1.6f, spinAngle, 0.82f * r2, 0.3f, 1.4f);
        lobes(4, 3.2f, spinAngle, 0.64f * r2, 0.6f, 1.2f);
    }
    else
    {
        lobes(3, lobePhase0, 0.0f, r2, 0.06f, 1.7f);
        lobes(5, lobePhase1, 0.0f, 0.82f * r2, 0.3f, 1.4f);
        lobes(4, lobePhase2, 0.0f, 0.64f * r2, 0.6f, 1.2f);
    }

    const float r3 = 3.5f + 11.0f * L;
    g.setGradientFill(juce::ColourGradient(faded(col::halo0, (0.45f + 0.5f * L) * dim), cx, cy,
                                           col::halo0.withAlpha(0.0f), cx + 2.2f * r3, cy, true));
    g.fillEllipse(cx - 2.2f * r3, cy - 2.2f * r3, 4.4f * r3, 4.4f * r3);

    g.setColour(faded(col::halo1, (0.3f + 0.5f * L) * dim));
    g.drawEllipse(124.0f, 96.0f, 112.0f, 112.0f, 1.4f + 1.6f * L);

    if (mode == 1)
    {
        const float p = pulse;
        const float rp = 56.0f * (0.26f + 0.55f * p);
        const float a = p * dim * 0.6f * (0.9f + 0.1f * L);
        if (rp > 0.0f && a > 0.0f)
        {
            juce::ColourGradient burst(faded(col::redPulse, a), cx, cy, col::redPulse.withAlpha(0.0f), cx + rp, cy,
                                       true);
            burst.addColour(0.5, faded(col::redPulse, 0.55f * a));
            g.setGradientFill(burst);
            g.fillEllipse(cx - rp, cy - rp, 2.0f * rp, 2.0f * rp);
        }
    }
}

void FrastelAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const bool on = !bypassed();
    const float colour = pedal.readings().colour.load(std::memory_order_relaxed);
    const float level = juce::jlimit(0.0f, 1.0f, std::isfinite(colour) ? colour : 0.0f);
    drawHalo(g, level, on);

    const int mode = parameterIndex(Param::mode);
    const int character = parameterIndex(Param::character);
    const int voice = parameterIndex(Param::colorvoice);
    const bool colourOn = paramValue(Param::color) > 0.5f;
    const bool bloomOn = paramValue(Param::bloom) > 0.5f;
    const bool rampOn = paramValue(Param::ramp) > 0.5f;
    const bool bloomMode = parameterIndex(Param::fsw2mode) == 1;

    // The COLOR knob's two rings grow brighter with the colour.
    const float v = paramValue(Param::color);
    g.setColour(faded(col::iris2, on ? 0.18f + 0.5f * v : 0.12f));
    g.drawEllipse(247.0f, 219.0f, 90.0f, 90.0f, 2.0f);
    g.setColour(faded(col::iris1, on ? 0.1f + 0.25f * v : 0.05f));
    g.drawEllipse(244.0f, 216.0f, 96.0f, 96.0f, 3.0f);

    // Captions and values under the knobs.
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& place = kKnobPlaces[i];
        const float r = static_cast<float>(place.size) / 2.0f;
        const float cx = static_cast<float>(place.left - 10) + r;
        const float cy = static_cast<float>(place.top - 60) + r;
        float a = 1.0f;
        if (i == kDepthKnob && mode == 1 && character != 2)
            a = 0.35f;
        if (i == kWidthKnob && monoOutput)
            a = 0.35f;
        drawSpaced(g, kKnobLabels[i], plainFont(9.0f), faded(col::label, a), cx, cy + r + 12.0f, 1.6f);
        g.setFont(plainFont(9.0f));
        g.setColour(faded(col::irisMid, a));
        const auto value = paramValue(frastel::kKnobs[i]);
        g.drawText(juce::String(juce::roundToInt(value * 100.0f)),
                   juce::Rectangle<float>(cx - 20.0f, cy + r + 15.0f, 40.0f, 11.0f), juce::Justification::centred,
                   true);
    }

    // Section captions over the chip rows.
    const auto caption = [&](const char* text, float x, float baseline, int alpha)
    { drawSpaced(g, text, plainFont(8.0f), withAlphaByte(col::iris2, alpha), x, baseline, 1.6f); };
    caption("MODE", 68.0f, 347.0f, 0xb8);
    caption("COLOR", 180.0f, 347.0f, (mode != 0 || colourOn || bloomOn) ? 0xb8 : 0x40);
    caption("CHARACTER", 292.0f, 347.0f, 0xb8);
    caption("SHAPE", 180.0f, 389.0f, mode == 1 ? 0x40 : 0xb8);
    caption("TAP / HOLD", 180.0f, 527.0f, 0xb8);

    // The lamps over the feet.
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, on, col::ledwhite, juce::Colour(0xff342e3e));
    const bool lit2 = on && (bloomMode ? bloomOn : rampOn);
    const float lampDim = (!bloomMode && mode != 1 && voice != 0) ? 0.35f : 1.0f;
    juce::Colour dot(0xff2c2440);
    if (lit2)
    {
        tolvane::light::ledBloomA(g, 237.0f, 564.0f, 16.5f, col::iris2, 0.45f * lampDim);
        dot = faded(col::iris1, lampDim);
    }
    const juce::Rectangle<float> body(237.0f - 4.5f, 559.5f, 9.0f, 9.0f);
    g.setColour(dot);
    g.fillEllipse(body);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(body, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(237.0f - 3.42f, 560.58f, 3.06f, 3.06f);

    drawSpaced(g, "BYPASS", plainFont(9.0f), col::irisMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, bloomMode ? "BLOOM" : "RAMP", plainFont(9.0f), faded(col::irisMid, lampDim), 237.0f, 642.0f, 2.0f);
}

} // namespace frastel_ui
