#include "plugins/zanthe/PluginEditor.h"

#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/state/PedalParams.h"
#include "pedal/face/PresetBar.h"

#include <algorithm>
#include <cmath>

namespace zanthe_ui
{
namespace
{
using zanthe::Param;
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;
constexpr float kDim = 0.35f;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

/** `c` with its alpha multiplied by `factor`, rounded, at most 255. */
juce::Colour faded(juce::Colour c, float factor)
{
    const float a = std::round(static_cast<float>(c.getAlpha()) * std::clamp(factor, 0.0f, 1.0f));
    return c.withAlpha(static_cast<juce::uint8>(std::min(255.0f, a)));
}

/** `c` at a fractional alpha, clamped to 0..1. */
juce::Colour at(juce::Colour c, float a)
{
    return c.withAlpha(std::clamp(a, 0.0f, 1.0f));
}

void ring(juce::Graphics& g, float left, float height, float stroke)
{
    g.drawEllipse(left, 152.0f - height / 2.0f, 12.0f, height, stroke);
}
} // namespace

juce::String readout(int index, float value, bool synced)
{
    if (index == 0 && synced)
        return zanthe::kSyncDivs[static_cast<std::size_t>(zanthe::syncIndex(value))].label;
    if (index == 1)
        return zanthe::ZantheAudioProcessor::ratioName(value);
    return juce::String(static_cast<int>(std::lround(100.0f * value)));
}

Dimming Dimming::of(int mode, bool quiet) noexcept
{
    // Single has no second voice; Series with no undertow hears none of it either, though it still runs.
    const bool single = mode == 0;
    Dimming d;
    d.ratio = single || (mode == 2 && quiet) ? kDim : 1.0f;
    d.undertow = single ? kDim : 1.0f;
    d.octave = single || quiet ? kDim : 1.0f;
    return d;
}

//==============================================================================
tolvane::pedal::FacePolicy ZantheAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    p.liveArea = kDisplayArea;
    // The octave is kept under a short name of its own.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        for (auto& field : config.fields)
            if (field.attr == juce::Identifier(tolvane::pedal::idText(Param::octave)))
            {
                field.attr = "oct";
                field.parameter = tolvane::pedal::idText(Param::octave);
            }
    };
    return p;
}

tolvane::pedal::PedalBrand ZantheAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "ZANTHE";
    b.accent = col::cyan2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::cyan2, col::cyan1, col::cyanMid};
    b.lamp = kPowerDot;
    b.letteringSpacing = 5.0f;
    b.veil = juce::Colour(0x73101417);
    return b;
}

ZantheAudioProcessorEditor::ZantheAudioProcessorEditor(zanthe::ZantheAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2c3a40));
    colourPresetBar(juce::Colour(0xff0c1418), juce::Colour(0xff223036), juce::Colour(0xff10131a));

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], zanthe::kKnobs[i]);
    }

    modeChips = bindChipRow(Param::mode, {"SINGLE", "WEAVE", "SERIES"}, kTray);
    paceChips = bindChipRow(Param::pace, {"HALF", "WITH", "DOUBLE"}, kTray);
    octaveChips = bindChipRow(Param::octave, {"@down", "OFF", "@up"}, kTray);

    syncFoot.setClickingTogglesState(true);
    addAndMakeVisible(syncFoot);
    if (pedalProcessor.parameter(Param::sync) != nullptr)
        syncAttachment = bindButton(Param::sync, syncFoot);
    syncFoot.setName("foot:sync");

    finishConstruction();
}

ZantheAudioProcessorEditor::~ZantheAudioProcessorEditor()
{
    syncAttachment.reset();
}

Dimming ZantheAudioProcessorEditor::dimming() const
{
    const int mode = static_cast<int>(std::lround(paramValue(Param::mode)));
    const bool quiet = pedalProcessor.parameter(Param::undertow) == nullptr || paramValue(Param::undertow) <= 0.001f;
    return Dimming::of(mode, quiet);
}

void ZantheAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i][0] + 10, kKnobPos[i][1] + 60, 64, 64);
    if (modeChips != nullptr)
        modeChips->setBounds(28, 308, 119, 20);
    if (paceChips != nullptr)
        paceChips->setBounds(155, 308, 103, 20);
    if (octaveChips != nullptr)
        octaveChips->setBounds(266, 308, 86, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    syncFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> ZantheAudioProcessorEditor::otherFeet()
{
    return {&syncFoot};
}

void ZantheAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    // The pulse runs faster for shorter delays: 1.85 cycles a second at "time" 0, 0.25 at 1.
    if (!bypassed())
    {
        const float t = paramValue(Param::time);
        phase += ((1.0f - t) * 1.6f + 0.25f) / 30.0f;
        while (phase >= 1.0f)
            phase -= 1.0f;
        if (!(phase >= 0.0f))
            phase = 0.0f;
    }

    const Dimming d = dimming();
    const auto apply = [](juce::Component* c, float alpha)
    {
        if (c != nullptr)
            tolvane::pedal::fadeTo(*c, alpha);
    };
    apply(&knobs[1], d.ratio);
    apply(paceChips.get(), d.ratio);
    apply(&knobs[2], d.undertow);
    apply(octaveChips.get(), d.octave);

    followDimMask(tolvane::pedal::knobDimMask(knobs), plan); // the cached wells are drawn at the knobs' opacity
}

//==============================================================================
// Drawing

tolvane::materials::Face ZantheAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face; // the whole body, every finish on
    juce::ColourGradient body(col::graph1, 0.0f, 0.0f, col::graph3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.52, col::graph2);
    face.body = body;
    face.scaleInk = col::cyan2;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, syncFoot);
    return face;
}

void ZantheAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    const juce::Colour clear = col::cyan2.withAlpha(0.0f);
    g.setGradientFill(juce::ColourGradient(clear, 90.0f, 77.0f, col::cyan2, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(90.0f, 77.0f, 90.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(col::cyan2, 180.0f, 77.0f, clear, 270.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 90.0f, 1.4f));

    drawSpaced(g, "2-VOICE DELAY", plainFont(8.5f), col::cyanMid, 180.0f, 92.0f, 1.6f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::cyanMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "TEMPO", plainFont(9.0f), col::cyanMid, 237.0f, 642.0f, 2.0f);
    drawSpaced(g, "MODE", plainFont(8.0f), col::label, 77.5f, 244.0f, 1.6f);
    paintMakerMark(g, col::label);
}

void ZantheAudioProcessorEditor::paintDisplay(juce::Graphics& g) const
{
    const float u = paramValue(Param::undertow), fb = paramValue(Param::feedback);
    const float p1 = 0.5f - 0.5f * std::cos(kTwoPi * phase);
    const float p2 = 0.5f - 0.5f * std::cos(kTwoPi * (phase + 0.5f));

    // Voice 1 in bone to the right, closing up as the undertow takes its weight; voice 2 in cyan to the left,
    // spreading with the undertow and gone without it. They pulse in opposite phase.
    const float s1 = 44.0f - 16.0f * u, s2 = 40.0f + 22.0f * u;
    constexpr std::array<float, 4> boneH{60.0f, 49.333f, 38.667f, 28.0f}, boneW{2.0f, 1.6667f, 1.3333f, 1.0f},
        boneC{1.0f, 0.7667f, 0.5333f, 0.3f};
    constexpr std::array<float, 4> cyanH{44.0f, 53.333f, 62.667f, 72.0f}, cyanW{1.8f, 1.6f, 1.4f, 1.2f},
        cyanD{1.0f, 0.85f, 0.7f, 0.55f};
    for (std::size_t k = 0; k < 4; ++k)
    {
        g.setColour(at(col::bone, boneC[k] * (0.7f + 0.4f * p1) * (1.0f - 0.85f * u) * (0.8f + 0.4f * fb)));
        ring(g, 182.0f + static_cast<float>(k) * s1 / 3.0f, boneH[k], boneW[k]);
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        g.setColour(at(col::cyan2, cyanD[k] * u * (0.6f + 0.5f * p2) * (0.8f + 0.5f * fb)));
        ring(g, 166.0f - static_cast<float>(k) * s2 / 3.0f, cyanH[k], cyanW[k]);
    }
    g.setColour(at(col::cyan1, 0.18f + 0.4f * u * p1));
    g.drawLine(172.0f, 152.0f, 188.0f, 152.0f, 1.4f);
}

void ZantheAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    paintDisplay(g);

    const Dimming d = dimming();
    const std::array<float, 6> factors{1.0f, d.ratio, d.undertow, 1.0f, 1.0f, 1.0f};
    const bool synced = paramValue(Param::sync) > 0.5f;
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        const float x = static_cast<float>(kKnobPos[k][0]), y = static_cast<float>(kKnobPos[k][1]);
        drawSpaced(g, zanthe::kParamLabels[k], plainFont(9.0f), faded(col::label, factors[k]), x + 32.0f, y + 75.0f,
                   1.6f);
        g.setFont(plainFont(9.0f));
        g.setColour(faded(col::cyanMid, factors[k]));
        g.drawText(readout(static_cast<int>(k), paramValue(zanthe::kKnobs[k]), synced),
                   juce::Rectangle<float>(x + 10.0f, y + 78.0f, 44.0f, 11.0f), juce::Justification::centred, true);
    }
    drawSpaced(g, "PACE", plainFont(8.0f), faded(col::label, d.ratio), 196.5f, 244.0f, 1.6f);
    drawSpaced(g, "OCT", plainFont(8.0f), faded(col::label, d.octave), 299.0f, 244.0f, 1.6f);

    const bool running = !bypassed();
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, running, col::ledwhite);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, synced, col::ledwhite);
}

} // namespace zanthe_ui
