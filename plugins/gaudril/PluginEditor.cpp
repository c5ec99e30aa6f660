#include "plugins/gaudril/PluginEditor.h"

#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/face/FaceRecipes.h"

#include <algorithm>
#include <cmath>

namespace gaudril
{
namespace
{
constexpr float kDimmed = 0.35f;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

/** The power lamp: ember with a faint halo while the reverb runs, dark brown while bypassed. */
const tolvane::widgets::PowerDotStyle kPowerDot{{{0.0f, col::emberHi}, {0.7f, col::ember}, {1.0f, juce::Colour(0xff7a3a26)}},
                                                juce::Colour(0xff6b5248),
                                                juce::Colour(0xff231915),
                                                col::emberHi.withAlpha(static_cast<juce::uint8>(0x59)),
                                                juce::Colour(0xff4a2417)};

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light brass. */
const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                    col::brass1, kKeyInk, std::nullopt};

/** The six knobs' bounds on the face, in knob order. */
constexpr std::array<std::array<int, 2>, 6> kKnobPos{
    {{45, 367}, {158, 367}, {271, 367}, {45, 483}, {158, 483}, {271, 483}}};

constexpr std::array<const char*, 6> kCaptions{"DECAY", "DAMP", "BLOOM", "DIFFUSE", "TONE", "MIX"};

tolvane::materials::ChipPalette brassChips()
{
    return tolvane::materials::darkCoatChips(col::brass1, col::brass2, col::brass3, col::ash3, col::label);
}

tolvane::materials::ChipPalette emberChips()
{
    return tolvane::materials::darkCoatChips(col::emberHi, col::ember, col::emberLo, col::ash3, col::label);
}

/** Which knobs have no effect now: decay while the loop is held (any freeze), damp while held at unity. */
std::array<bool, 6> dimmedKnobs(bool frozen, int hold)
{
    return {frozen, frozen && hold != 2, false, false, false, false};
}
} // namespace

juce::AffineTransform emblemTransform()
{
    // The emblem's own units have y growing upwards around the axis at pedal y 150.
    return juce::AffineTransform(0.92f, 0.0f, 180.0f, 0.0f, -0.84f, 150.0f);
}

juce::Path emblemCurve(bool mirrored)
{
    const float m = mirrored ? -1.0f : 1.0f;
    juce::Path p;
    p.startNewSubPath(-90.0f, -30.0f * m);
    p.cubicTo(-70.0f, -30.0f * m, -70.0f, 30.0f * m, -50.0f, 0.0f);
    p.cubicTo(-38.0f, -16.0f * m, -38.0f, 16.0f * m, -26.0f, 4.0f * m);
    p.cubicTo(-18.0f, -8.0f * m, -18.0f, 8.0f * m, -10.0f, 2.0f * m);
    p.cubicTo(-4.0f, -4.0f * m, -4.0f, 4.0f * m, 2.0f, 1.0f * m);
    p.cubicTo(30.0f, 0.0f, 60.0f, 0.0f, 92.0f, 0.0f);
    p.applyTransform(emblemTransform());
    return p;
}

juce::String readout(double value)
{
    return tolvane::pedal::FaceRecipes::wholePercent(value);
}

//==============================================================================
tolvane::pedal::FacePolicy GaudrilAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = {10.0f, 12.0f, 340.0f, 40.0f}; // the band is narrower than the house plate
    return p;
}

tolvane::pedal::PedalBrand GaudrilAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "GAUDRIL";
    b.accent = col::brass2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::brass2, col::brass1, col::brassMid};
    b.lamp = kPowerDot;
    b.letteringHeight = 30.0f;
    b.letteringSpacing = 6.0f;
    b.veil = juce::Colour(0x73140f0d);
    b.productId = "gaudril";
    return b;
}

GaudrilAudioProcessorEditor::GaudrilAudioProcessorEditor(GaudrilAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor),
      touchSwitch(tolvane::widgets::DetailPaint{brassChips()}), voidSwitch(tolvane::widgets::DetailPaint{brassChips()}),
      holdSwitch(tolvane::widgets::DetailPaint{brassChips()})
{
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a2c24));
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    colourPresetBar(juce::Colour(0xff1a120e), juce::Colour(0xff352a24), kKeyInk);
    presetsButton.setName("presets:menu");
    presetBarLook.tagText = tagWhileOn(Param::killdry, "KILL DRY");
    bar.extras = [this] { return std::vector<tolvane::pedal::PresetMenuExtra>{killDryItem()}; };

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kKnobs[i]);
    }

    // The switches change how the reverb reacts and holds, not the preset: the box keeps it.
    touchSwitch.items = {"OFF", "DUCK", "SURGE"};
    voidSwitch.items = {"FLAT", "HINT", "FULL"};
    holdSwitch.items = {"FREEZE", "INF", "FADE"};
    touchSwitch.thirdSegmentPalette = emberChips();
    voidSwitch.thirdSegmentPalette = emberChips();
    for (auto [toggle, p] : {std::pair{&touchSwitch, Param::touch}, std::pair{&voidSwitch, Param::voidMode},
                             std::pair{&holdSwitch, Param::hold}})
    {
        if (auto* parameter = pedalProcessor.parameter(p))
            toggle->bind(*parameter);
        toggle->onParameterChange = [this] { repaint(); };
        addAndMakeVisible(*toggle);
    }

    // Freezing holds the sound a preset made; it is no part of the preset, so the box keeps naming it.
    freezeFoot.setClickingTogglesState(true);
    addAndMakeVisible(freezeFoot);
    freezeAttachment = bindButton(Param::freeze, freezeFoot);

    finishConstruction();
}

GaudrilAudioProcessorEditor::~GaudrilAudioProcessorEditor() = default;

tolvane::pedal::PresetMenuExtra GaudrilAudioProcessorEditor::killDryItem()
{
    return menuSwitch("Kill dry (100% wet, for a send/bus)", Param::killdry);
}

void GaudrilAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i][0], kKnobPos[i][1], 64, 64);
    touchSwitch.setBounds(40, 295, 142, 24);
    voidSwitch.setBounds(198, 295, 142, 24);
    holdSwitch.setBounds(119, 334, 142, 22);
    freezeFoot.setBounds(110, 637, 46, 46);
    bypassFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> GaudrilAudioProcessorEditor::otherFeet()
{
    return {&freezeFoot};
}

void GaudrilAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    if (followTag(Param::killdry, killDryTagShown))
        plan.whole = true;

    const bool frozen = paramValue(Param::freeze) > 0.5f;
    const int hold = parameterIndex(Param::hold);
    const auto dimmed = dimmedKnobs(frozen, hold);
    for (std::size_t k = 0; k < knobs.size(); ++k)
        tolvane::pedal::fadeTo(knobs[k], dimmed[k] ? kDimmed : 1.0f);
    tolvane::pedal::fadeTo(holdSwitch, frozen ? 1.0f : kDimmed);

    // The cached drawing shows each knob's well at the knob's opacity.
    followDimMask(tolvane::pedal::knobDimMask(knobs), plan);
}

//==============================================================================
// Drawing

tolvane::materials::Face GaudrilAudioProcessorEditor::enclosure() const
{
    return darkEnclosure(col::ash1, col::ash2, col::ash3, col::ember, knobs, {&freezeFoot, &bypassFoot});
}

void GaudrilAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());
    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::brass2, 85.0f);
}

void GaudrilAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const bool frozen = paramValue(Param::freeze) > 0.5f;
    const int hold = parameterIndex(Param::hold);

    drawSpaced(g, "FEEDBACK REVERB", plainFont(8.5f), col::brassMid, 180.0f, 92.0f, 1.8f);

    // The emblem: a decay envelope and its mirror image, still.
    {
        const juce::PathStrokeType stroke(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const auto e = emblemTransform();
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x1f)));
        g.drawLine(juce::Line<float>(juce::Point<float>(-94.0f, 0.0f).transformedBy(e),
                                     juce::Point<float>(94.0f, 0.0f).transformedBy(e)),
                   0.8f);
        g.setColour(col::ember);
        g.strokePath(emblemCurve(false), stroke);
        g.setColour(alpha(col::ember, 0x80));
        g.strokePath(emblemCurve(true), stroke);
    }

    drawSpaced(g, "RESPONSE", plainFont(8.0f), col::brassMid, 101.0f, 231.0f, 1.6f);
    drawSpaced(g, "VOID", plainFont(8.0f), col::brassMid, 259.0f, 231.0f, 1.6f);

    // Captions and readouts, dimmed with their knobs.
    const auto dimmed = dimmedKnobs(frozen, hold);
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        const float cx = static_cast<float>(kKnobPos[k][0] + 32 - 10);
        const float y = static_cast<float>(kKnobPos[k][1] - 60);
        const float f = dimmed[k] ? kDimmed : 1.0f;
        drawSpaced(g, kCaptions[k], plainFont(9.0f), col::label.withMultipliedAlpha(f), cx, y + 75.0f, 1.6f);
        g.setFont(plainFont(9.0f));
        g.setColour(col::brassMid.withMultipliedAlpha(f));
        g.drawText(readout(paramValue(kKnobs[k])), juce::Rectangle<float>(cx - 20.0f, y + 78.0f, 40.0f, 11.0f),
                   juce::Justification::centred, true);
    }

    drawSpaced(g, "FREEZE", plainFont(9.0f), col::brassMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::brassMid, 237.0f, 642.0f, 2.0f);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, frozen, col::ledwhite, juce::Colour(0xff3a2c24));
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, !bypassed(), col::ledwhite, juce::Colour(0xff3a2c24));
    drawSpaced(g, "HOLD", plainFont(8.0f), frozen ? col::brassMid : alpha(col::brassMid, 0x59), 180.0f, 270.0f, 1.6f);
    paintMakerMark(g, col::label);
}

} // namespace gaudril
