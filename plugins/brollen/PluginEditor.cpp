#include "plugins/brollen/PluginEditor.h"

#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceRecipes.h"

#include <algorithm>
#include <cmath>

namespace brollen_ui
{
namespace
{
using brollen::Param;
namespace col = brollen::col;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::uint8 alphaByte(float a)
{
    return static_cast<juce::uint8>(std::lround(255.0f * std::clamp(a, 0.0f, 1.0f)));
}

/** The power lamp: ice with a halo while the pad runs, slate while bypassed. */
const tolvane::widgets::PowerDotStyle kPowerDot{
    {{0.0f, juce::Colour(0xffd7f1f8)}, {0.7f, juce::Colour(0xff7fc2d2)}, {1.0f, juce::Colour(0xff3f8a9c)}},
    juce::Colour(0xff5b6070),
    juce::Colour(0xff1c1e24),
    col::ice.withAlpha((juce::uint8)0x59),
    juce::Colour(0xff2a5f6b)};

/** The knobs' typing box: per cent of the 0..1 range, dark ink on ice. */
const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44, col::ice,
                                                    kKeyInk, std::nullopt};

/** The unlit lens of both foot lamps. */
const juce::Colour kLampOff{0xff2a3340};

/** The six knobs' places on the face, in knob order. */
constexpr std::array<std::array<int, 2>, 6> kKnobPos{
    {{45, 374}, {158, 374}, {271, 374}, {45, 476}, {158, 476}, {271, 476}}};

/** The printed texts below the title: text, height, colour, centre x, baseline, spacing (pedal units). */
struct Print
{
    const char* text;
    float height;
    const juce::Colour& colour;
    float x, y, spacing;
};
const std::array<Print, 12> kPrints{{
    {"GRANULAR FREEZE", 8.5f, col::faint, 180.0f, 92.0f, 2.4f},
    {"WIDTH", 8.0f, col::label, 110.0f, 230.0f, 1.6f},
    {"MOTION", 8.0f, col::label, 250.0f, 230.0f, 1.6f},
    {"RELEASE", 8.0f, col::label, 180.0f, 276.0f, 1.6f},
    {"RISE", 9.0f, col::label, 67.0f, 389.0f, 1.6f},
    {"SUSTAIN", 9.0f, col::label, 180.0f, 389.0f, 1.6f},
    {"TONE", 9.0f, col::label, 293.0f, 389.0f, 1.6f},
    {"SHIMMER", 9.0f, col::label, 67.0f, 491.0f, 1.6f},
    {"BLEND", 9.0f, col::label, 180.0f, 491.0f, 1.6f},
    {"MIX", 9.0f, col::label, 293.0f, 491.0f, 1.6f},
    {"FREEZE", 9.0f, col::brassMid, 123.0f, 642.0f, 2.0f},
    {"BYPASS", 9.0f, col::brassMid, 237.0f, 642.0f, 2.0f},
}};
} // namespace

const juce::Rectangle<int> BrollenAudioProcessorEditor::kFermataGlowArea{173, 178, 34, 35};
// The whole of the lamp's glow (radius 16.5 round window (133, 624)), so no faded ring is left behind.
const juce::Rectangle<int> BrollenAudioProcessorEditor::kFreezeLampArea{116, 607, 34, 34};

tolvane::widgets::TrayPaint trayPaint()
{
    return tolvane::widgets::TrayPaint::ember(col::ice, col::ice.interpolatedWith(col::iceDeep, 0.5f), col::iceDeep,
                                              kKeyInk, col::label);
}

juce::String readout(double value)
{
    return tolvane::pedal::FaceRecipes::wholePercent(value);
}

//==============================================================================
tolvane::pedal::FacePolicy BrollenAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = {10.0f, 12.0f, 340.0f, 40.0f}; // the band is narrower than the house plate
    return p;
}

tolvane::pedal::PedalBrand BrollenAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "BROLLEN";
    b.accent = col::ice;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::brass2, col::brass1, col::brassMid};
    b.lamp = kPowerDot;
    b.letteringHeight = 30.0f;
    b.letteringSpacing = 6.0f;
    b.veil = juce::Colour(0x73101622);
    b.productId = "brollen";
    return b;
}

BrollenAudioProcessorEditor::BrollenAudioProcessorEditor(brollen::BrollenAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor), widthToggle(trayPaint()), motionToggle(trayPaint()),
      releaseToggle(trayPaint())
{
    // The house bar in Brollen's navy, with the menu button and the bar's highlights in ice.
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff0e1016));
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff333333));
    for (auto* b : {&prevButton, &nextButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff263448));
        b->setColour(juce::TextButton::textColourOffId, col::label);
    }
    presetsButton.setColour(juce::TextButton::buttonColourId, col::ice);
    presetsButton.setColour(juce::TextButton::textColourOffId, kKeyInk);
    presetsButton.setName("presets:menu");
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::ice);
    presetBarLook.tagText = tagWhileOn(Param::killdry, "KILL DRY");
    bar.extras = [this] { return std::vector<tolvane::pedal::PresetMenuExtra>{killDryItem()}; };
    // A name saved again from the dialog replaces the preset of that name, without a second question.
    auto rules = bar.policy();
    rules.saveReplaces = true;
    bar.setPolicy(rules);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], brollen::kKnobs[i]);
    }

    // The toggles shape how the pad spreads, moves and ends, not the preset: the box keeps its selection.
    releaseToggle.items = {"SECCO", "CALANDO", "NIENTE"};
    widthToggle.items = {"MONO", "WIDE", "VAST"};
    motionToggle.items = {"STILL", "DRIFT", "TIDE"};
    for (auto [toggle, p] : {std::pair{&releaseToggle, Param::release}, std::pair{&widthToggle, Param::width},
                             std::pair{&motionToggle, Param::motion}})
    {
        toggle->setName(tolvane::pedal::idText(Param::release));
        if (auto* parameter = pedalProcessor.parameter(p))
            toggle->bind(*parameter);
        toggle->onParameterChange = [this] { repaint(); };
        addAndMakeVisible(*toggle);
    }

    freezeFoot.setClickingTogglesState(true);
    freezeFoot.onPress = [this] { repaint(); };
    addAndMakeVisible(freezeFoot);
    freezeAttachment = bindButton(Param::freeze, freezeFoot);

    finishConstruction();
}

BrollenAudioProcessorEditor::~BrollenAudioProcessorEditor() = default;

tolvane::pedal::PresetMenuExtra BrollenAudioProcessorEditor::killDryItem()
{
    return menuSwitch("Kill dry (100% wet, for a send/bus)", Param::killdry);
}

void BrollenAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i][0], kKnobPos[i][1], 64, 64);
    widthToggle.setBounds(55, 294, 130, 24);
    motionToggle.setBounds(195, 294, 130, 24);
    releaseToggle.setBounds(55, 340, 270, 24);
    freezeFoot.setBounds(110, 637, 46, 46);
    bypassFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> BrollenAudioProcessorEditor::otherFeet()
{
    return {&freezeFoot};
}

void BrollenAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    followTag(Param::killdry, killDryShown);

    // Frozen and running, the glow breathes (a period of 1.571 s, between 0.1 and 1); let go, it fades out in
    // about half a second; frozen but bypassed, it holds.
    const bool frozen = paramValue(Param::freeze) > 0.5f;
    const float before = glowLevel;
    if (frozen && !bypassed())
        glowLevel = static_cast<float>(0.55 + 0.45 * std::sin(0.004 * juce::Time::getMillisecondCounter()));
    else if (!frozen)
        glowLevel = std::max(0.0f, glowLevel - 0.07f);
    if (glowLevel != before)
    {
        plan.areas.push_back(kFermataGlowArea.getIntersection(getLocalBounds()));
        if (frozen)
            plan.areas.push_back(kFreezeLampArea.getIntersection(getLocalBounds()));
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face BrollenAudioProcessorEditor::enclosure() const
{
    return darkEnclosure(col::navy1, col::navy2, col::navy3, col::ice, knobs, {&freezeFoot, &bypassFoot});
}

void BrollenAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());
    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::ice, 85.0f);
    for (const auto& p : kPrints)
        tolvane::light::drawSpaced(g, p.text, plainFont(p.height), p.colour, p.x, p.y, p.spacing);
    paintMakerMark(g, col::label);
}

void BrollenAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool frozen = paramValue(Param::freeze) > 0.5f;

    // The fermata: a hairline, the bar, the arch and its dot, and the dot's glow while it breathes.
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x1f));
    g.drawLine(86.0f, 158.0f, 274.0f, 158.0f, 0.8f);
    g.setColour(col::bone);
    g.drawLine(97.5f, 168.0f, 262.5f, 168.0f, 3.0f);
    juce::Path arch;
    arch.startNewSubPath(130.0f, 168.0f);
    arch.cubicTo(130.0f, 113.0f, 230.0f, 113.0f, 230.0f, 168.0f);
    g.setColour(col::ice);
    g.strokePath(arch, juce::PathStrokeType(2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillEllipse(175.0f, 130.5f, 10.0f, 10.0f);
    if (glowLevel > 0.01f)
    {
        const float r = 11.0f + 4.0f * glowLevel;
        g.setColour(col::ice.withAlpha(alphaByte(0.3f * glowLevel)));
        g.fillEllipse(180.0f - r, 135.5f - r, 2.0f * r, 2.0f * r);
    }

    g.setFont(plainFont(9.0f));
    g.setColour(col::brassMid);
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        const float x = k % 3 == 0 ? 47.0f : k % 3 == 1 ? 160.0f : 273.0f;
        const float y = k < 3 ? 392.0f : 494.0f;
        g.drawText(readout(knobs[k].getValue()), juce::Rectangle<float>(x, y, 40.0f, 11.0f),
                   juce::Justification::centred, true);
    }

    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, frozen, col::ledwhite, kLampOff,
                                               frozen ? glowLevel : 0.0f);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, !bypassed(), col::ledwhite, kLampOff);
}

} // namespace brollen_ui
