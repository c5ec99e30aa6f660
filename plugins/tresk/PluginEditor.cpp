#include "plugins/tresk/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace tresk_ui
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
const juce::Colour kInkOnKey{0xff14100a};
const juce::Colour kLampOff{0xff262b31};

juce::Font sans(float height, int style = juce::Font::plain)
{
    return juce::Font(height, style);
}

/** A colour at alpha `a` (0..1), as the faces round it. */
juce::Colour at(juce::Colour c, float a)
{
    const int byte = a <= 0.0f ? 0 : a >= 1.0f ? 255 : static_cast<int>(std::lround(255.0f * a));
    return c.withAlpha(static_cast<juce::uint8>(byte));
}

/** The lamp's brightness for an input level: 0.35 at rest, up to 0.8 from a level of 1/8. */
float glowFor(float level)
{
    const float a = 8.0f * level;
    return a < 0.0f || !std::isfinite(a) ? 0.35f : 0.35f + 0.45f * std::min(1.0f, a);
}

tolvane::widgets::TypedEntryStyle typedEntry()
{
    return {tolvane::widgets::TypedEntryStyle::Units::raw2dp, 52, col::brass1, kInkOnKey, std::nullopt};
}

// Where the boat scene and the lamp lie on the face, for the idle tick's repaints.
const juce::Rectangle<int> kBoatArea{118, 151, 144, 102};
const juce::Rectangle<int> kLampArea = tolvane::pedal::FaceChrome::kFootLampArea820;
} // namespace

tolvane::materials::ChipPalette chipPalette()
{
    return tolvane::materials::darkCoatChips(col::brass1, col::brass2, col::brass3, kInkOnKey, col::faint);
}

juce::String readout(double value)
{
    return tolvane::pedal::FaceRecipes::wholePercent(value);
}

//==============================================================================
tolvane::pedal::FacePolicy TreskAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.enclosure = {10.0f, 60.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    p.bar = tolvane::pedal::BarGeometry::h820;
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config) { config = tresk::presetStoreConfig(); };
    return p;
}

tolvane::pedal::PedalBrand TreskAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "THE TRESK";
    b.accent = col::brass2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::brass2, col::brass1, col::brassMid};
    b.letteringHeight = 25.0f;
    b.letteringSpacing = 3.0f;
    b.letteringBaseline = 62.0f;
    b.versionBaseline = 73.0f;
    b.veil = juce::Colour(0x73060a0f);
    b.productId = "tresk";
    return b;
}

TreskAudioProcessorEditor::TreskAudioProcessorEditor(tresk::TreskAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor),
      spaceSelector(tolvane::widgets::DetailPaint{chipPalette()}, {true}), reverseChip({chipPalette()}, "REVERSE"),
      herdChip({chipPalette()}, "HERD")
{
    using tresk::Param;
    // The lamp above the foot switch shows the state; the shell's corner lamp is not part of this face.
    powerDot.setVisible(false);

    // The preset bar in the enclosure's blue-black, lettered in the label ink, its outlines in the slate.
    presetBox.setColour(juce::ComboBox::textColourId, col::label);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff273039));
    presetBox.setColour(juce::ComboBox::arrowColourId, col::faint);
    colourPresetBar(juce::Colour(0xff10151b), juce::Colour(0xff10151b), col::label);

    for (auto* knob : {&animalKnob, &characterKnob, &sizeKnob, &blendKnob})
        knob->style = typedEntry();
    knobAttachments[0] = bindKnob(animalKnob, Param::animal, {false, true});
    knobAttachments[1] = bindKnob(characterKnob, Param::character, {true, true});
    knobAttachments[2] = bindKnob(sizeKnob, Param::size, {true, true});
    knobAttachments[3] = bindKnob(blendKnob, Param::blend, {true, true});

    spaceSelector.items = {"DRY", "REVERB", "DELAY"};
    bindSelector(spaceSelector, Param::space);

    for (auto* chip : {&reverseChip, &herdChip})
    {
        chip->setButtonText(chip->getName());
        chip->setClickingTogglesState(true);
        chip->onUserToggle = [this]
        {
            bar.markManual();
            repaint();
        };
        addAndMakeVisible(chip);
    }
    reverseAttachment = bindButton(Param::reverse, reverseChip);
    herdAttachment = bindButton(Param::herd, herdChip);

    // A factory pick is the processor's program change, as the host's is.
    bar.setApplyFactory([this](int row) { pedal.setCurrentProgram(row); });
    // The older pedals' bar: user presets from 100 (index tags "14" on), nothing selected reads "Manual", a
    // separator rather than headings before the user presets, and a save under a name in use replaces it. The
    // step buttons go round the factory presets only, from the one shown or, when none is, from the processor's
    // last program; a drag keeps the selection, and a tick after any parameter moved shows the preset the
    // values now match.
    auto rules = tolvane::pedal::olderPedalsBar(bar.policy());
    rules.headings = false;
    rules.steps = tolvane::pedal::PresetBarPolicy::Steps::factoryFromSelection;
    rules.rematchOnChange = true;
    rules.saveReplaces = true;
    bar.setPolicy(rules);

    finishConstruction();
}

TreskAudioProcessorEditor::~TreskAudioProcessorEditor() = default;

void TreskAudioProcessorEditor::layoutControls()
{
    spaceSelector.setBounds(106, 272, 168, 24);
    reverseChip.setBounds(116, 507, 72, 22);
    herdChip.setBounds(208, 507, 56, 22);
    animalKnob.setBounds(135, 335, 110, 110);
    characterKnob.setBounds(48, 553, 64, 64);
    sizeKnob.setBounds(158, 553, 64, 64);
    blendKnob.setBounds(268, 553, 64, 64);
    bypassFoot.setBounds(167, 700, 46, 46);
}

void TreskAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    followSelectors();
    const bool running = !bypassed();
    if (running)
    {
        rockPhase += 0.004f;
        if (rockPhase > 1.0f)
            rockPhase -= 1.0f;
    }

    const int animal = std::clamp(pedal.readings().animal.load(std::memory_order_relaxed), 0, 7);
    if (animal != lastAnimal)
    {
        lastAnimal = animal;
        plan.whole = true;
    }
    const std::array<double, 3> knobs{characterKnob.getValue(), sizeKnob.getValue(), blendKnob.getValue()};
    if (knobs != lastKnobValues)
    {
        lastKnobValues = knobs;
        plan.whole = true;
    }

    const int lamp = at(col::ledwhite, glowFor(pedal.readings().inputLevel.load(std::memory_order_relaxed))).getAlpha();
    const bool lampChanged = lamp != lastLampAlpha;
    lastLampAlpha = lamp;

    if (running && !plan.whole)
    {
        plan.areas.push_back(kBoatArea.getIntersection(getLocalBounds()));
        if (lampChanged)
            plan.areas.push_back(kLampArea.getIntersection(getLocalBounds()));
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face TreskAudioProcessorEditor::enclosure() const
{
    juce::ColourGradient body(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.55, col::body2);
    tolvane::materials::Face face;
    face.bounds = {0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    face.radius = 26.0f;
    face.body = body;
    face.scaleInk = col::brass2;
    face.gloss = face.paintBody = face.screws = face.grain = face.vignette = face.bevel = true;
    auto animal = knobWell(animalKnob);
    animal.scale = false; // the dial of names stands in for its scale
    face.knobs.push_back(animal);
    for (const auto* knob : {&characterKnob, &sizeKnob, &blendKnob})
        face.knobs.push_back(knobWell(*knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    return face;
}

void TreskAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    // A rule under the version, brightest in the middle.
    g.setGradientFill(
        juce::ColourGradient(col::brass2.withAlpha((juce::uint8)0), 74.0f, 77.0f, col::brass2, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(74.0f, 77.0f, 106.0f, 1.4f));
    g.setGradientFill(
        juce::ColourGradient(col::brass2, 180.0f, 77.0f, col::brass2.withAlpha((juce::uint8)0), 286.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 106.0f, 1.4f));

    drawSpaced(g, "TWO OF EVERY VOICE", sans(8.5f), col::brassMid, 180.0f, 92.0f, 1.8f);
    struct Caption
    {
        const char* text;
        float height;
        juce::Colour colour;
        float x, baseline, tracking;
    };
    for (const auto& c : {Caption{"ANIMAL", 9.0f, col::label, 180.0f, 406.0f, 1.6f},
                          Caption{"CHARACTER", 9.0f, col::label, 70.0f, 568.0f, 1.6f},
                          Caption{"SIZE", 9.0f, col::label, 180.0f, 568.0f, 1.6f},
                          Caption{"BLEND", 9.0f, col::label, 290.0f, 568.0f, 1.6f},
                          Caption{"SPACE", 8.0f, col::faint, 180.0f, 208.0f, 1.6f},
                          Caption{"BYPASS", 9.0f, col::brassMid, 180.0f, 702.0f, 2.0f}})
        drawSpaced(g, c.text, sans(c.height), c.colour, c.x, c.baseline, c.tracking);

    tolvane::light::drawHouseMark(g, {138.0f, 716.0f, 15.0f, 15.0f});
    drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 728.0f, 3.2f);
}

void TreskAudioProcessorEditor::drawTreskEngraving(juce::Graphics& g, float bob, float tilt) const
{
    const auto engrave = [&g](const juce::Path& path, float width, float alpha)
    {
        g.setColour(juce::Colour(0x8c000000));
        g.strokePath(path, juce::PathStrokeType(width), juce::AffineTransform::translation(0.0f, 0.8f));
        g.setColour(at(col::brass2, alpha));
        g.strokePath(path, juce::PathStrokeType(width));
        g.setColour(at(col::brass1, 0.35f * alpha));
        g.strokePath(path, juce::PathStrokeType(width / 2.0f), juce::AffineTransform::translation(0.0f, -0.5f));
    };

    // Three still waves.
    struct Wave
    {
        float y, half, alpha;
    };
    for (const auto& w : {Wave{183.0f, 84.0f, 0.55f}, Wave{189.0f, 74.0f, 0.43f}, Wave{195.0f, 64.0f, 0.31f}})
    {
        juce::Path p;
        p.startNewSubPath(180.0f - w.half, w.y);
        for (float x = -w.half; x < w.half - 1.0f; x += 14.0f)
            p.quadraticTo(180.0f + x + 7.0f, w.y - 3.4f, 180.0f + std::min(x + 14.0f, w.half), w.y);
        engrave(p, 1.0f, w.alpha);
    }

    // Curls at both ends of the top wave: three quarters of a turn, a step in, and a smaller turn.
    for (const float c : {92.0f, 268.0f})
    {
        juce::Path p;
        p.startNewSubPath(c, 178.0f);
        for (float t = 0.05f; t < 4.712389f; t += 0.05f)
            p.lineTo(c + 5.0f * std::sin(t), 183.0f - 5.0f * std::cos(t));
        p.lineTo(c - 5.0f, 183.0f);
        for (float t = 4.712389f; t < 8.16814f; t += 0.05f)
            p.lineTo(c + 2.5f * std::sin(t), 183.0f - 2.5f * std::cos(t));
        p.lineTo(c + 2.37764f, 183.77254f);
        engrave(p, 0.9f, 0.4f);
    }

    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::rotation(tilt, 180.0f, 180.0f).translated(0.0f, bob));

    juce::Path hull;
    hull.startNewSubPath(116.0f, 154.0f);
    hull.quadraticTo(180.0f, 162.0f, 244.0f, 154.0f);
    hull.quadraticTo(238.0f, 176.0f, 218.0f, 182.0f);
    hull.quadraticTo(180.0f, 188.0f, 142.0f, 182.0f);
    hull.quadraticTo(122.0f, 176.0f, 116.0f, 154.0f);
    hull.closeSubPath();
    g.setColour(col::brass2.withAlpha((juce::uint8)0x12));
    g.fillPath(hull);
    engrave(hull, 1.4f, 0.9f);

    const auto quad = [](juce::Path& p, float x0, float y0, float cx, float cy, float x1, float y1)
    {
        p.startNewSubPath(x0, y0);
        p.quadraticTo(cx, cy, x1, y1);
    };
    const auto lines = [](std::initializer_list<std::initializer_list<float>> runs)
    {
        juce::Path p;
        for (const auto& run : runs)
        {
            const auto* v = run.begin();
            p.startNewSubPath(v[0], v[1]);
            for (std::size_t i = 2; i + 1 < run.size(); i += 2)
                p.lineTo(v[i], v[i + 1]);
        }
        return p;
    };

    {
        juce::Path p;
        quad(p, 124.0f, 157.85f, 180.0f, 169.0f, 236.0f, 157.85f);
        engrave(p, 0.8f, 0.45f);
    }
    {
        juce::Path p;
        quad(p, 130.0f, 161.7f, 180.0f, 176.0f, 230.0f, 161.7f);
        engrave(p, 0.8f, 0.45f);
    }
    engrave(lines({{154, 156, 154, 134, 206, 134, 206, 156}}), 1.2f, 0.85f);
    engrave(lines({{148, 134, 180, 118, 212, 134}}), 1.3f, 0.9f);
    engrave(lines({{156, 132.5f, 180, 121, 204, 132.5f}}), 0.7f, 0.4f);
    {
        auto p = lines({{175.5f, 145, 184.5f, 145}, {180, 140.5f, 180, 149.5f}});
        p.addEllipse(175.5f, 140.5f, 9.0f, 9.0f);
        engrave(p, 0.8f, 0.6f);
    }
    engrave(lines({{163, 120, 166, 104, 170, 102}, {167.5f, 101.5f, 167, 99}}), 1.0f, 0.75f);
    engrave(lines({{170, 120, 173, 107, 177, 105}, {174.5f, 104.5f, 174, 102}}), 1.0f, 0.75f);
    for (const float y : {104.0f, 110.0f})
    {
        const float x = y < 105.0f ? 215.0f : 228.0f;
        juce::Path p;
        p.startNewSubPath(x, y);
        p.quadraticTo(x + 2.5f, y - 4.0f, x + 5.0f, y);
        p.quadraticTo(x + 7.5f, y - 4.0f, x + 10.0f, y);
        engrave(p, 0.9f, 0.65f);
    }
    for (const float x : {129.6f, 138.6f})
    {
        // A head with two curled horns; the horns start 0.9 and 3.9 right of the ellipse's left edge.
        juce::Path p;
        p.addEllipse(x, 150.6f, 4.8f, 4.8f);
        quad(p, x + 0.9f, 150.8f, x - 1.1f, 148.0f, x + 0.4f, 146.5f);
        quad(p, x + 3.9f, 150.8f, x + 5.9f, 148.0f, x + 4.4f, 146.5f);
        engrave(p, 0.8f, 0.6f);
    }
}

void TreskAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool off = bypassed();
    const int selected = std::clamp(pedal.readings().animal.load(std::memory_order_relaxed), 0, 7);
    const float twoPiPhase = 2.0f * kPi * rockPhase;
    drawTreskEngraving(g, 1.4f * std::sin(twoPiPhase), 0.012f * std::sin(twoPiPhase + 0.9f));

    // The dial of names round the animal knob, over its 270-degree sweep.
    g.setFont(sans(8.0f, juce::Font::bold));
    for (int i = 0; i < 8; ++i)
    {
        const float theta = 1.25f * kPi + static_cast<float>(i) / 7.0f * 1.5f * kPi;
        const float cx = 180.0f + 79.0f * std::sin(theta), cy = 330.0f - 79.0f * std::cos(theta);
        const juce::String name(tresk::TreskAudioProcessor::animalName(i));
        const juce::Rectangle<float> box{cx - 26.0f, cy - 4.2f, 52.0f, 10.0f};
        g.setColour(juce::Colour(0x8c000000));
        g.drawText(name, box.translated(0.0f, 0.8f), juce::Justification::centred, true);
        g.setColour(i == selected ? col::brass1 : col::brassMid.withAlpha((juce::uint8)0xbf));
        g.drawText(name, box, juce::Justification::centred, true);
        g.setColour(i == selected ? col::brass1 : col::brass3.withAlpha((juce::uint8)0xcc));
        g.fillEllipse(180.0f + 64.0f * std::sin(theta) - 1.5f, 330.0f - 64.0f * std::cos(theta) - 1.5f, 3.0f, 3.0f);
    }

    // Readouts under the small knobs.
    g.setFont(sans(9.0f));
    g.setColour(col::brassMid);
    const juce::String texts[3] = {juce::String(tresk::TreskAudioProcessor::characterName(selected)) + " " +
                                       readout(characterKnob.getValue()),
                                   readout(sizeKnob.getValue()), readout(blendKnob.getValue())};
    const float xs[3] = {36.0f, 146.0f, 256.0f};
    for (int i = 0; i < 3; ++i)
        g.drawText(texts[i], juce::Rectangle<float>(xs[i], 571.0f, 68.0f, 11.0f), juce::Justification::centred, true);

    // The lamp above the foot switch: it glows with the input while the pedal runs.
    tolvane::pedal::FaceChrome::paintFootLamp(
        g, kLampOff, col::ledwhite,
        off ? std::nullopt
            : std::optional<float>(glowFor(pedal.readings().inputLevel.load(std::memory_order_relaxed))));
}

} // namespace tresk_ui
