#include "plugins/tervish/PluginEditor.h"

#include "dsp/Xorshift.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"
#include "pedal/state/StateMigrations.h"

#include <algorithm>
#include <cmath>

namespace tervish_ui
{
namespace
{
using tervish::Param;
constexpr float kBase = 166.0f; // the echo display's base line, pedal units
constexpr float kDimmed = 0.35f;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

using tolvane::pedal::alphaByte;
using tolvane::pedal::alphaOf;

/** The power lamp: brass with a halo while the echo runs, dark brown while bypassed. */
const tolvane::widgets::PowerDotStyle kPowerDot{{{0.0f, col::brass1}, {0.7f, col::brass2}, {1.0f, col::brass3}},
                                                juce::Colour(0xff453b2a),
                                                juce::Colour(0xff221c12),
                                                juce::Colour(0x59c9a86b),
                                                juce::Colour(0xff382f20)};

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light brass. */
const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                    col::brass1, kKeyInk, std::nullopt};

/** The six knobs' bounds on the face, in `kParamIDs` order. */
constexpr std::array<std::array<int, 2>, 6> kKnobPos{
    {{45, 358}, {158, 358}, {271, 358}, {45, 494}, {158, 494}, {271, 494}}};

/** The echo display's jitter: a xorshift32 reseeded for every picture. */
using Jitter = tolvane::dsp::Xorshift32;
} // namespace

tolvane::materials::ChipPalette chipPalette()
{
    return tolvane::materials::darkCoatChips(col::brass1, col::brass2, col::brass3, kKeyInk, col::chipInk);
}

juce::String readout(double value)
{
    return tolvane::pedal::FaceRecipes::wholePercent(value);
}

juce::String timeReadout(float timeValue, bool synced)
{
    if (!synced)
        return readout(timeValue);
    const auto& div = kSyncDivs[static_cast<std::size_t>(tolvane::pedal::migrations::divisionIndex(timeValue))];
    return juce::String(div.label);
}

EchoPicture EchoPicture::of(float repeats, float age, bool frozen)
{
    EchoPicture p;
    const float r = 0.97f * repeats;
    const float d = frozen ? 0.99f : 0.66f * r + 0.32f;
    const float ds = std::max(d, 0.35f);
    Jitter jitter{0x5a0bad31u};
    float x = 112.0f, height = 52.0f;
    for (int i = 1; i <= 12; ++i)
    {
        height *= d;
        const float a = std::clamp(0.98f * std::pow(ds, static_cast<float>(i)), 0.1f, 0.92f);
        const float w = std::max(15.0f - 0.9f * static_cast<float>(i), 6.0f);
        if (height < 5.5f)
        {
            float xt = x + 3.0f;
            p.trailStart = xt;
            if (xt < 276.0f)
            {
                const float dotAlpha = std::max(0.5f * a, 0.08f);
                float z = 1.4f;
                do
                {
                    p.trail.push_back({xt, 164.0f - z - 3.0f * jitter.next(), 2.0f * z, dotAlpha});
                    xt += 7.0f + 5.0f * jitter.next();
                    z *= 0.82f;
                } while (xt < 276.0f && z > 0.4f);
            }
            break;
        }
        const float J = std::min(static_cast<float>(i) * age * 3.4f, 0.55f * height);
        const float top = kBase - height;
        EchoBar bar{x, w, height, a, {}};
        bar.tops[0] = top + jitter.next() * J;
        bar.tops[1] = top + (jitter.next() - 0.35f) * J;
        bar.tops[2] = top + jitter.next() * J;
        bar.tops[3] = top + (jitter.next() - 0.2f) * J;
        p.bars.push_back(bar);
        x += w + 13.0f;
        if (!(x < 272.0f))
            break;
    }
    return p;
}

//==============================================================================
tolvane::pedal::FacePolicy TervishAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    p.liveArea = kScanStrip;
    return p;
}

tolvane::pedal::PedalBrand TervishAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "TERVISH";
    b.accent = col::brass2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::brass2, col::brass1, col::brassMid};
    b.lamp = kPowerDot;
    b.letteringHeight = 30.0f;
    b.letteringSpacing = 3.0f;
    b.veil = juce::Colour(0x73140f08);
    b.productId = "tervish";
    return b;
}

TervishAudioProcessorEditor::TervishAudioProcessorEditor(tervish::TervishAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor), holdToggle(tolvane::widgets::DetailPaint{chipPalette()}),
      swellToggle(tolvane::widgets::DetailPaint{chipPalette()}), syncChip({chipPalette()}, "SYNC")
{
    // The preset bar in Tervish's dark brown.
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff17130c));
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a3223));
    for (auto* b : {&prevButton, &nextButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2c2619));
        b->setColour(juce::TextButton::textColourOffId, col::label);
    }
    presetsButton.setColour(juce::TextButton::buttonColourId, col::brass2);
    presetsButton.setColour(juce::TextButton::textColourOffId, kKeyInk);
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::brass2);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kKnobs[i]);
    }

    // The toggles and the SYNC chip change how the echo holds and counts, not the preset: the box keeps it.
    holdToggle.items = {"FREEZE", "INF", "SWELL"};
    swellToggle.items = {"2S", "4S", "6S"};
    for (auto [toggle, id] : {std::pair{&holdToggle, Param::hold}, std::pair{&swellToggle, Param::swelltime}})
    {
        if (auto* parameter = pedalProcessor.parameter(id))
            toggle->bind(*parameter);
        toggle->onParameterChange = [this] { repaint(); };
        addAndMakeVisible(*toggle);
    }

    syncChip.setButtonText("SYNC");
    syncChip.setClickingTogglesState(true);
    syncChip.onUserToggle = [this] { repaint(); };
    addAndMakeVisible(syncChip);
    syncAttachment = bindButton(Param::sync, syncChip);

    // The freeze foot is played by hand: a press shows "- Manual -" (its attachment also clicks it when a
    // preset sets "freeze", which must not).
    freezeFoot.setClickingTogglesState(true);
    freezeFoot.onPress = [this]
    {
        bar.markManual();
        repaint();
    };
    addAndMakeVisible(freezeFoot);
    freezeAttachment = bindButton(Param::freeze, freezeFoot);

    finishConstruction();
}

TervishAudioProcessorEditor::~TervishAudioProcessorEditor() = default;

void TervishAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i][0], kKnobPos[i][1], 64, 64);
    swellToggle.setBounds(130, 280, 120, 24);
    syncChip.setBounds(54, 320, 56, 24);
    holdToggle.setBounds(140, 320, 186, 24);
    freezeFoot.setBounds(110, 637, 46, 46);
    bypassFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> TervishAudioProcessorEditor::otherFeet()
{
    return {&freezeFoot};
}

void TervishAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    if (!bypassed())
    {
        scanPhase += 0.005f;
        if (scanPhase >= 1.0f)
            scanPhase -= 1.0f;
    }

    // What has no effect now is dimmed: the repeats while frozen, the flutter without wear, the hold toggle
    // unless frozen and the swell time unless swelling.
    const bool frozen = paramValue(Param::freeze) > 0.5f;
    const int hold = parameterIndex(Param::hold);
    tolvane::pedal::fadeTo(knobs[1], frozen ? kDimmed : 1.0f);
    tolvane::pedal::fadeTo(knobs[3], paramValue(Param::age) > 0.001f ? 1.0f : kDimmed);
    tolvane::pedal::fadeTo(holdToggle, frozen ? 1.0f : kDimmed);
    tolvane::pedal::fadeTo(swellToggle, frozen && hold == 2 ? 1.0f : kDimmed);

    // The cached drawing shows each knob's well at the knob's opacity.
    followDimMask(tolvane::pedal::knobDimMask(knobs), plan);
}

//==============================================================================
// Drawing

tolvane::materials::Face TervishAudioProcessorEditor::enclosure() const
{
    return darkEnclosure(col::body1, col::body2, col::body3, col::brass2, knobs, {&freezeFoot, &bypassFoot});
}

void TervishAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());
    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::brass2, 120.0f);
    drawSpaced(g, "AGING DELAY", plainFont(8.5f), alphaByte(col::brass2, 0xd9), 180.0f, 92.0f, 1.9f);
    drawSpaced(g, "FREEZE", plainFont(9.0f), col::brassMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::brassMid, 237.0f, 642.0f, 2.0f);
    paintMakerMark(g, col::label);
}

void TervishAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const bool frozen = paramValue(Param::freeze) > 0.5f;
    const float age = paramValue(Param::age);

    // The echo display: the dry bar, then one bar per repeat down to a trail of dots.
    g.setColour(alphaByte(juce::Colours::white, 0x1e));
    g.drawLine(80.0f, kBase, 280.0f, kBase, 0.8f);
    g.setColour(col::bone);
    g.fillRoundedRectangle(84.0f, 114.0f, 15.0f, 52.0f, 2.0f);

    const auto picture = EchoPicture::of(paramValue(Param::repeats), age, frozen);
    for (const auto& bar : picture.bars)
    {
        juce::Path p;
        p.startNewSubPath(bar.x, kBase);
        p.lineTo(bar.x, bar.tops[0]);
        p.lineTo(bar.x + 0.33f * bar.width, bar.tops[1]);
        p.lineTo(bar.x + 0.66f * bar.width, bar.tops[2]);
        p.lineTo(bar.x + bar.width, bar.tops[3]);
        p.lineTo(bar.x + bar.width, kBase);
        p.closeSubPath();
        g.setColour(alphaOf(col::brass2, bar.alpha));
        g.fillPath(p);
        g.setColour(alphaOf(col::brass1, std::max(0.8f * bar.alpha, 0.12f)));
        g.fillRect(juce::Rectangle<float>(bar.x + bar.width / 2.0f - 0.75f, 169.0f, 1.5f, 4.0f));
    }
    for (const auto& dot : picture.trail)
    {
        g.setColour(alphaOf(col::brass2, dot.alpha));
        g.fillEllipse(dot.x, dot.y, dot.size, dot.size);
    }

    if (frozen)
    {
        g.setColour(alphaByte(col::brass1, 0x4c));
        for (int k = 0; k < 28; ++k)
            g.drawLine(84.0f + 7.0f * static_cast<float>(k), 108.0f, 87.5f + 7.0f * static_cast<float>(k), 108.0f, 1.0f);
    }

    // The scan glow sweeps the base line while the pedal runs (the timer holds it still while bypassed).
    const float xs = 84.0f + 192.0f * scanPhase;
    g.setGradientFill(juce::ColourGradient(alphaByte(col::brass1, 0xd9), xs, kBase, alphaByte(col::brass1, 0), xs + 7.0f,
                                           kBase + 7.0f, true));
    g.fillEllipse(xs - 7.0f, 159.0f, 14.0f, 14.0f);

    const int hold = parameterIndex(Param::hold);
    const bool synced = paramValue(Param::sync) > 0.5f;
    const auto legend = [](bool lit) { return alphaByte(col::brass2, lit ? 0xb2 : 0x3e); };
    drawSpaced(g, "SWELL", plainFont(8.0f), legend(frozen && hold == 2), 180.0f, 216.0f, 1.6f);
    drawSpaced(g, "TEMPO", plainFont(8.0f), legend(true), 72.0f, 256.0f, 1.6f);
    drawSpaced(g, "HOLD", plainFont(8.0f), legend(frozen), 223.0f, 256.0f, 1.6f);

    // Captions and readouts, dimmed with their knobs.
    static constexpr std::array<const char*, 6> captions{"TIME", "REPEATS", "AGE", "FLUTTER", "TONE", "MIX"};
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        const float cx = static_cast<float>(kKnobPos[k][0] + 32 - 10);
        const float y = static_cast<float>(kKnobPos[k][1] - 60);
        float f = 1.0f;
        if (k == 1 && frozen)
            f = kDimmed;
        if (k == 3 && !(age > 0.001f))
            f = kDimmed;
        drawSpaced(g, captions[k], plainFont(9.0f), col::label.withMultipliedAlpha(f), cx, y + 75.0f, 1.6f);
        const float value = paramValue(kKnobs[k]);
        const auto text = k == 0 ? timeReadout(value, synced) : readout(value);
        g.setFont(plainFont(9.0f));
        g.setColour(col::brassMid.withMultipliedAlpha(f));
        g.drawText(text, juce::Rectangle<float>(cx - 20.0f, y + 78.0f, 40.0f, 11.0f), juce::Justification::centred,
                   true);
    }

    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, frozen, col::ledwhite);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, !bypassed(), col::ledwhite);
}

} // namespace tervish_ui
