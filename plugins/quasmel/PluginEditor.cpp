#include "plugins/quasmel/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/state/PedalParams.h"
#include "pedal/face/TempoCardFace.h"
#include "pedal/face/TempoFaceKit.h"

#include <algorithm>
#include <cmath>

namespace quasmel_ui
{
namespace
{
using quasmel::Param;

namespace card = tolvane::pedal::tempoface;
constexpr std::size_t kBedKnob = 0, kDryKnob = 2, kMixKnob = card::kMixKnob;
/** The knobs' top-left corners in pedal units, in knob order. */
constexpr auto& kKnobPos = card::kKnobCorners;

using card::fadeTo;
using card::plain;
} // namespace

tolvane::pedal::FacePolicy QuasmelAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    // BED is a whole number: stored as an index, not as a knob's float. BURN, DRY and SMOKE keep the names the
    // presets file has always given them.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        static const std::pair<Param, const char*> kStoredAs[]{
            {Param::burnw, "settle"}, {Param::dryburn, "erode"}, {Param::wash, "blur"}};
        for (auto& field : config.fields)
        {
            if (field.attr == juce::Identifier(tolvane::pedal::idText(Param::bed)))
                field.kind = tolvane::pedal::PresetField::i32;
            for (const auto& [parameter, stored] : kStoredAs)
                if (field.attr == juce::Identifier(tolvane::pedal::idText(parameter)))
                {
                    field.attr = stored;
                    field.parameter = tolvane::pedal::idText(parameter);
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
    b.updatePalette = {col::verd3, col::verd2, col::verd3};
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
    const std::array<std::unique_ptr<tolvane::widgets::SegChip>*, 3> rows{&shiftChips, &weightChips, &duckChips};
    for (std::size_t r = 0; r < rows.size(); ++r)
        *rows[r] =
            bindChipRow(quasmel::kChoices[r],
                        tolvane::pedal::tempoface::choiceLabels(tolvane::pedal::specOf(quasmel::kChoices[r])), kTray);

    tempoFoot.onPress = [this] { tapAt(clock()); };
    addAndMakeVisible(tempoFoot);

    finishConstruction();
}

QuasmelAudioProcessorEditor::~QuasmelAudioProcessorEditor() = default;

bool QuasmelAudioProcessorEditor::mixOff() const
{
    return card::mixIsOff(tree);
}

void QuasmelAudioProcessorEditor::tapAt(double nowMs)
{
    tolvane::pedal::tempoface::tapIntoTempo(tapTempo, pedalProcessor.parameter(Param::tempo),
                                            proc.readings().hostTempo.load(std::memory_order_relaxed), nowMs);
}

void QuasmelAudioProcessorEditor::layoutControls()
{
    card::placeCardFace(*this, knobs, tempoFoot);
    // The weight row is narrower than its neighbours, centred under "CHAR".
    for (const auto& [row, bounds] : {std::pair{shiftChips.get(), juce::Rectangle<int>(36, 300, 96, 20)},
                                      std::pair{weightChips.get(), juce::Rectangle<int>(144, 300, 92, 20)},
                                      std::pair{duckChips.get(), juce::Rectangle<int>(248, 300, 96, 20)}})
        if (row != nullptr)
            row->setBounds(bounds);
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
    const auto& shown = proc.readings();
    const bool host = shown.hostTempo.load(std::memory_order_relaxed);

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
    followDimMask(dimmedMask(), plan);

    const float level = shown.meter.load(std::memory_order_relaxed);
    const float at = shown.pass.load(std::memory_order_relaxed);
    const float duck = shown.duckGain.load(std::memory_order_relaxed);
    const bool bedMoved = std::abs(level - shownMeter) > 0.004f || std::abs(at - shownPhase) > 0.004f ||
                          std::abs(duck - shownDuck) > 0.004f;
    shownMeter = level;
    shownPhase = at;
    shownDuck = duck;

    const float target = bypassedNow ? 0.0f : std::clamp(shown.flash.load(std::memory_order_relaxed), 0.0f, 1.0f);
    const float before = shownLed;
    tolvane::dsp::glide(shownLed, target, 0.4f);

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
    return card::cardEnclosure(card::bodyGradient(col::body1, col::body2, col::body3), col::rustMid, knobs,
                               [this](const tolvane::widgets::TypeableSlider& knob) { return knobWell(knob); }, *this,
                               {&bypassFoot, &tempoFoot});
}

void QuasmelAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    // Corrosion: a pale stain rising from the bottom left corner, a darker one from the bottom right. The shell
    // letters the name and the version over this layer.
    card::paintCardBody(g, enclosure(),
                        {card::cornerBloom(col::rust2, 0xc7, 0.0f, {225.0f, 386.0f}),
                         card::cornerBloom(col::rust3, 0xa8, 360.0f, {300.0f, 446.0f})});
    card::paintCardPrint(g, {.accent = col::rust2,
                             .ink = col::onCard,
                             .readout = col::rustMid,
                             .tempoInk = col::verd3,
                             .faint = col::faint,
                             .subtitle = "DEGRADING DELAY",
                             .cardTitle = {},
                             .cardLeft = "PASS",
                             .cardRight = "PASS END",
                             .rows = {"DRIFT", "CHAR", "DUCK"}});
    // DRY never dims either, so its caption is printed here beside MIX's.
    tolvane::light::drawSpaced(g, kParamLabels[kDryKnob], plain(9.0f), col::onCard,
                               static_cast<float>(kKnobPos[kDryKnob].x) + 32.0f,
                               static_cast<float>(kKnobPos[kDryKnob].y) + 75.0f, 1.6f);
    paintMakerMark(g, col::onCard);
}

juce::String QuasmelAudioProcessorEditor::readout(std::size_t knob, float v)
{
    if (knob != kBedKnob)
        return tolvane::pedal::FaceRecipes::wholePercent(v);
    // The pattern's name; a value off the scale names the nearest end.
    return quasmel::QuasmelAudioProcessor::bedLabel(
        static_cast<int>(std::isfinite(v) ? std::clamp(v, 0.0f, 7.0f) : 0.0f));
}

void QuasmelAudioProcessorEditor::paintKnobTexts(juce::Graphics& g) const
{
    // DRY's and MIX's captions are on the fixed layer, and neither dims: they shape what is heard when dry.
    auto labels = kParamLabels;
    labels[kDryKnob] = "";
    const float dim = mixOff() ? kDimmed : 1.0f;
    card::paintKnobReadouts(
        g, labels, col::onCard, col::rustMid,
        [dim](std::size_t i) { return i == kDryKnob || i == kMixKnob ? 1.0f : dim; },
        [this](std::size_t i) { return readout(i, paramValue(quasmel::kKnobs[i])); });
}

void QuasmelAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    // The heat bar: the repeats' level, lowered to as little as 35 % while they are ducked.
    card::paintCardLevel(g, shownMeter, shownDuck, col::rust2, col::rust3);

    // The playhead crosses the card once per capture cycle.
    card::paintCardMarker(g, shownPhase < 0.0f ? 0.0f : std::min(1.0f, shownPhase), col::bone, col::rust1);

    // A repaint of the display or the lamps alone leaves the knob texts as they are.
    if (g.getClipBounds().intersects(kKnobTextLocal))
        paintKnobTexts(g);

    card::paintBypassLamp(g, !bypassed(), col::ledwhite);
    // The tap lamp flares at each new cycle, brighter the louder the repeats.
    card::paintTempoLamp(g, (0.25f + 0.75f * shownMeter) * shownLed, col::verd2, juce::Colour(0xff1d2b23), col::verd1);
}

} // namespace quasmel_ui
