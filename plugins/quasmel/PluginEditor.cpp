#include "plugins/quasmel/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/PedalParams.h"
#include "pedal/TempoFaceKit.h"

#include <algorithm>
#include <cmath>

juce::AudioProcessorEditor* quasmel::QuasmelAudioProcessor::createEditor()
{
    return new quasmel_ui::QuasmelAudioProcessorEditor(*this);
}

namespace quasmel_ui
{
namespace
{
using quasmel::Param;

/** The knobs' top-left corners in pedal units, in knob order. */
constexpr std::array<juce::Point<int>, 6> kKnobPos{
    {{35, 310}, {148, 310}, {261, 310}, {35, 426}, {148, 426}, {261, 426}}};
constexpr std::size_t kBedKnob = 0, kDryKnob = 2, kMixKnob = 5;

using tolvane::pedal::tempoface::alphaOf;
using tolvane::pedal::tempoface::fadeTo;
using tolvane::pedal::tempoface::plain;
} // namespace

tolvane::pedal::FacePolicy QuasmelAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = 380;
    p.height = 752;
    // BED is a whole number: stored as an index, not as a knob's float. BURN, DRY and SMOKE keep the names the
    // presets file has always given them.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        static const std::pair<const char*, const char*> kStoredAs[]{
            {"burnw", "settle"}, {"dryburn", "erode"}, {"wash", "blur"}};
        for (auto& field : config.fields)
        {
            if (field.attr == juce::Identifier("bed"))
                field.kind = tolvane::pedal::PresetField::i32;
            for (const auto& [parameter, stored] : kStoredAs)
                if (field.attr == juce::Identifier(parameter))
                {
                    field.attr = stored;
                    field.parameter = parameter;
                }
        }
    };
    return p;
}

tolvane::pedal::PedalBrand QuasmelAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "QUASMEL";
    b.accent = col::rust2;
    b.ink = col::onCard;
    b.label = col::label;
    b.chipLight = col::verd2;
    b.chipText = col::verd3;
    b.lamp = kPowerDot;
    b.letteringSpacing = 4.0f;
    b.veil = juce::Colour(0x730e0b07);
    return b;
}

QuasmelAudioProcessorEditor::QuasmelAudioProcessorEditor(quasmel::QuasmelAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), proc(processor)
{
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a3226));
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::textColourOffId, col::label);
    presetsButton.setColour(juce::TextButton::buttonColourId, col::rust2);
    colourPresetBar(juce::Colour(0xff1a1610), juce::Colour(0xff322b21), col::ink);

    tolvane::pedal::tempoface::matchFactoryRowsOnly(bar);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], quasmel::kKnobs[i]);
    }
    knobs[kBedKnob].rawEntry = true; // BED is typed as its index, not as a share
    const std::array<tolvane::widgets::SegSelector*, 3> rows{&shiftChips, &weightChips, &duckChips};
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        tolvane::pedal::tempoface::addChoiceChips(*rows[r],
                                                  quasmel::kParams[static_cast<std::size_t>(quasmel::kChoices[r])]);
        bindSelector(*rows[r], quasmel::kChoices[r]);
    }

    tempoFoot.onPress = [this] { tapAt(clock()); };
    addAndMakeVisible(tempoFoot);

    finishConstruction();
}

QuasmelAudioProcessorEditor::~QuasmelAudioProcessorEditor() = default;

bool QuasmelAudioProcessorEditor::mixOff() const
{
    return tree.getParameter("mix") == nullptr || paramValue(Param::mix) <= kMixOff + 1.0e-6f;
}

void QuasmelAudioProcessorEditor::tapAt(double nowMs)
{
    tolvane::pedal::tempoface::tapIntoTempo(tapTempo, tree.getParameter("tempo"), proc.hostTempo(), nowMs);
}

void QuasmelAudioProcessorEditor::layoutControls()
{
    // The shell has placed the lamp and the preset bar.
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i].x + 10, kKnobPos[i].y + 60, 64, 64);
    shiftChips.setBounds(36, 300, 96, 20);
    weightChips.setBounds(144, 300, 92, 20);
    duckChips.setBounds(248, 300, 96, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    tempoFoot.setBounds(224, 637, 46, 46);
}

std::uint64_t QuasmelAudioProcessorEditor::dimmedMask() const
{
    return tolvane::pedal::tempoface::dimmedMask(knobs, tempoFoot);
}

void QuasmelAudioProcessorEditor::fadeControls(bool dry, bool noBurn, bool dryBurn, bool hostTempo)
{
    // Dry, only BED and DRY still shape what is heard; the character row shapes the burn, so it fades while
    // nothing burns, and while dry unless the dry signal itself is burnt.
    const float wet = dry ? kDimmed : 1.0f;
    for (std::size_t i = 0; i < kMixKnob; ++i)
        fadeTo(knobs[i], i == kDryKnob ? 1.0f : wet);
    fadeTo(shiftChips, wet);
    fadeTo(duckChips, wet);
    fadeTo(weightChips, noBurn || (dry && !dryBurn) ? kDimmed : 1.0f);
    fadeTo(tempoFoot, hostTempo ? kHostTempoAlpha : 1.0f);
}

void QuasmelAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    constexpr float slack = 1.0e-6f; // a value set to a threshold may come back a hair above it
    const bool bypassedNow = bypassed();
    const bool dry = mixOff();
    const bool noBurn = paramValue(Param::burnw) <= kBurnOff + slack && paramValue(Param::dryburn) <= kBurnOff + slack;
    const bool dryBurn = paramValue(Param::dryburn) > kBurnOff + slack;
    const bool host = proc.hostTempo();

    if (!shownKnown || bypassedNow != shownBypassed || dry != shownDry || noBurn != shownNoBurn ||
        dryBurn != shownDryBurn || host != shownHostTempo)
    {
        shownKnown = true;
        shownBypassed = bypassedNow;
        shownDry = dry;
        shownNoBurn = noBurn;
        shownDryBurn = dryBurn;
        shownHostTempo = host;
        fadeControls(dry, noBurn, dryBurn, host);
        plan.whole = true;
    }
    if (const auto mask = dimmedMask(); mask != dimMask)
    {
        dimMask = mask;
        dropStaticCache();
        plan.whole = true;
    }

    followSelectors();

    const float level = proc.meter(), at = proc.pass(), duck = proc.duckGain();
    const bool bedMoved = std::abs(level - shownMeter) > 0.004f || std::abs(at - shownPhase) > 0.004f ||
                          std::abs(duck - shownDuck) > 0.004f;
    shownMeter = level;
    shownPhase = at;
    shownDuck = duck;

    const float target = bypassedNow ? 0.0f : std::clamp(proc.flash(), 0.0f, 1.0f);
    const float before = shownLed;
    shownLed += 0.4f * (target - shownLed);

    if (plan.whole)
        return;
    const auto bounds = getLocalBounds();
    if (bedMoved && !bypassedNow)
        tolvane::pedal::tempoface::addDamage(plan, kBedDamage, bounds);
    if (std::abs(shownLed - before) > 0.002f)
        tolvane::pedal::tempoface::addDamage(plan, kLedDamage, bounds);
}

tolvane::materials::Face QuasmelAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face;
    face.body = tolvane::pedal::tempoface::bodyGradient(col::body1, col::body2, col::body3);
    face.scaleInk = col::rustMid;
    face.paintBody = false;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, tempoFoot);
    return face;
}

void QuasmelAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const auto face = enclosure();
    // Corrosion: a pale stain rising from the bottom left corner, a darker one from the bottom right.
    tolvane::pedal::tempoface::paintBody(
        g, face.body,
        {juce::ColourGradient(col::rust2.withAlpha((juce::uint8)0xc7), 0.0f, 686.0f,
                              col::rust2.withAlpha((juce::uint8)0), 225.0f, 386.0f, true),
         juce::ColourGradient(col::rust3.withAlpha((juce::uint8)0xa8), 360.0f, 686.0f,
                              col::rust3.withAlpha((juce::uint8)0), 300.0f, 446.0f, true)});
    tolvane::materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The shell letters the name and the version over this layer; the rule under them fades to a warm clear.
    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::rust2, 90.0f, juce::Colour(0x00d08a3c));
    drawSpaced(g, "DEGRADING DELAY", plain(8.5f), col::rustMid, 180.0f, 92.0f, 1.9f);

    // The pass display's card.
    g.setColour(juce::Colour(0x4d000000));
    g.fillRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f);
    g.setColour(col::rust2.withAlpha((juce::uint8)0x38));
    g.drawRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f, 1.0f);
    g.setFont(plain(7.5f));
    g.setColour(col::faint);
    g.drawText("PASS", juce::Rectangle<float>(51.0f, 181.0f, 60.0f, 10.0f), juce::Justification::centredLeft, true);
    g.drawText("PASS END", juce::Rectangle<float>(249.0f, 181.0f, 60.0f, 10.0f), juce::Justification::centredRight,
               true);

    drawSpaced(g, "DRIFT", plain(8.0f), col::onCard, 74.0f, 236.0f, 1.6f);
    drawSpaced(g, "CHAR", plain(8.0f), col::onCard, 180.0f, 236.0f, 1.6f);
    drawSpaced(g, "DUCK", plain(8.0f), col::onCard, 286.0f, 236.0f, 1.6f);
    // DRY and MIX never dim, so their captions are drawn once here; the other four live in the live layer.
    for (const auto k : {kDryKnob, kMixKnob})
        drawSpaced(g, kParamLabels[k], plain(9.0f), col::onCard, static_cast<float>(kKnobPos[k].x) + 32.0f,
                   static_cast<float>(kKnobPos[k].y) + 75.0f, 1.6f);

    drawSpaced(g, "BYPASS", plain(9.0f), col::rustMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "TEMPO", plain(9.0f), col::verd3, 237.0f, 642.0f, 2.0f);
    drawSpaced(g, "TAP", plain(7.0f), col::faint, 237.0f, 653.0f, 1.2f);

    paintMakerMark(g, col::onCard);
}

juce::String QuasmelAudioProcessorEditor::readout(std::size_t knob, float v)
{
    if (!std::isfinite(v))
        v = 0.0f;
    if (knob == kBedKnob) // the pattern's name; a value off the scale names the nearest end
        return quasmel::QuasmelEngine::bedLabel(static_cast<int>(std::clamp(v, 0.0f, 7.0f)));
    // Halves go to the even neighbour, so the figures are the same whatever the platform's rounding of ties.
    return juce::String(static_cast<int>(std::nearbyint(juce::jlimit(-1.0e6f, 1.0e6f, 100.0f * v))));
}

void QuasmelAudioProcessorEditor::paintKnobTexts(juce::Graphics& g) const
{
    using tolvane::light::drawSpaced;
    const float dim = mixOff() ? kDimmed : 1.0f;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const bool steady = i == kDryKnob || i == kMixKnob;
        const float a = steady ? 1.0f : dim;
        const float cx = static_cast<float>(kKnobPos[i].x) + 32.0f;
        const float y = static_cast<float>(kKnobPos[i].y);
        if (!steady)
            drawSpaced(g, kParamLabels[i], plain(9.0f), alphaOf(col::onCard, a), cx, y + 75.0f, 1.6f);
        g.setFont(plain(9.0f));
        g.setColour(alphaOf(col::rustMid, a));
        g.drawText(readout(i, paramValue(quasmel::kKnobs[i])),
                   juce::Rectangle<float>(cx - 26.0f, y + 78.0f, 52.0f, 11.0f), juce::Justification::centred, true);
    }
}

void QuasmelAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    // The heat bar: the repeats' level, lowered to as little as 35 % while they are ducked.
    const float k = shownDuck < 0.0f ? 0.35f : 0.35f + 0.65f * std::min(1.0f, shownDuck);
    const float h = std::clamp(shownMeter, 0.0f, 1.0f) * k;
    if (h > 0.01f)
    {
        const float top = 172.0f - 46.0f * h;
        g.setGradientFill(juce::ColourGradient(col::rust2.withAlpha((juce::uint8)0x6b), 56.0f, top,
                                               col::rust3.withAlpha((juce::uint8)0x99), 56.0f, 172.0f, false));
        g.fillRect(juce::Rectangle<float>(56.0f, top, 248.0f, 172.0f - top));
        g.setColour(col::rust2.withAlpha((juce::uint8)0x47));
        for (float y = 168.0f; y > top + 2.0f; y -= 6.5f)
            g.drawLine(58.0f, y, 302.0f, y, 0.8f);
        g.setColour(col::rust2.withAlpha((juce::uint8)0xd9));
        g.drawLine(56.0f, top, 304.0f, top, 1.4f);
    }

    // The playhead crosses the card once per capture cycle.
    const float x = shownPhase < 0.0f ? 56.0f : 56.0f + 248.0f * std::min(1.0f, shownPhase);
    g.setColour(col::bone.withAlpha((juce::uint8)0x33));
    g.fillEllipse(x - 5.0f, 144.0f, 10.0f, 10.0f);
    g.setGradientFill(juce::ColourGradient(col::bone.withAlpha((juce::uint8)0xe6), x, 130.0f,
                                           col::rust1.withAlpha((juce::uint8)0x73), x, 168.0f, false));
    g.fillRoundedRectangle(x - 1.2f, 129.0f, 2.4f, 40.0f, 1.2f);

    // A repaint of the display or the lamps alone leaves the knob texts as they are.
    if (g.getClipBounds().intersects(kKnobTextLocal))
        paintKnobTexts(g);

    const bool on = !bypassed();
    if (on)
        tolvane::light::ledBloomA(g, 123.0f, 564.0f, 16.5f, col::ledwhite, 0.85f);
    g.setColour(on ? col::ledwhite : juce::Colour(0xff342e26));
    g.fillEllipse(118.5f, 559.5f, 9.0f, 9.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(118.5f, 559.5f, 9.0f, 9.0f, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(119.58f, 560.58f, 3.06f, 3.06f);

    // The tap lamp flares at each new cycle, brighter the louder the repeats.
    const float t = std::clamp((0.25f + 0.75f * shownMeter) * shownLed, 0.0f, 1.0f);
    if (t > 0.01f)
    {
        g.setColour(alphaOf(col::verd2, 0.5f * t));
        g.fillEllipse(229.0f, 556.0f, 16.0f, 16.0f);
    }
    g.setColour(juce::Colour(0xff1d2b23).interpolatedWith(col::verd1, t));
    g.fillEllipse(232.5f, 559.5f, 9.0f, 9.0f);
}

} // namespace quasmel_ui
