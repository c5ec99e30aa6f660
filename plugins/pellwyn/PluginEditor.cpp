#include "plugins/pellwyn/PluginEditor.h"

#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"
#include "pedal/state/StateMigrations.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellwyn_ui
{
namespace
{
using pellwyn::Param;
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

/** The knobs' top-left corners in pedal units, in knob order. */
constexpr std::array<juce::Point<int>, 6> kKnobPos{{{35, 294}, {148, 294}, {261, 294}, {35, 410}, {148, 410}, {261, 410}}};
/** The chip rows' bounds on the face. */
constexpr std::array<std::array<int, 4>, 3> kChipBounds{{{36, 304, 111, 20}, {155, 304, 61, 20}, {224, 304, 120, 20}}};

constexpr std::size_t kCrossKnob = 3, kSweepKnob = 4;
constexpr float kDimmed = 0.35f;

juce::Font plain(float height)
{
    return juce::Font(height, juce::Font::plain);
}

/** The positions of the two entries of a user preset that are not the table's: "sync" and "divOrder". */
struct ExtraFields
{
    std::size_t sync, divOrder;
};

ExtraFields extraFields(const tolvane::pedal::PresetStoreConfig& config)
{
    ExtraFields f{config.fields.size(), config.fields.size()};
    for (std::size_t i = 0; i < config.fields.size(); ++i)
    {
        if (config.fields[i].attr == juce::Identifier(tolvane::pedal::idText(Param::sync)))
            f.sync = i;
        else if (config.fields[i].attr == juce::Identifier("divOrder"))
            f.divOrder = i;
    }
    return f;
}

double fieldValue(const tolvane::pedal::UserPreset& p, std::size_t i)
{
    return i < p.values.size() ? p.values[i] : kAbsent;
}

/** A rate saved in the older division order, as the present order reads it. */
double presentOrderRate(double rate)
{
    using namespace tolvane::pedal::migrations;
    return divOrderRemapIndex(divisionIndex(rate)) / 10.0;
}
} // namespace

juce::String knobValueText(int index, float v, bool synced)
{
    if (!std::isfinite(v))
        v = 0.0f;
    if (index == 0 && synced)
    {
        return tolvane::pedal::text(pellwyn::kSyncDivs[static_cast<std::size_t>(pellwyn::syncDivisionAt(v))].name);
    }
    const int n = static_cast<int>(std::lround(100.0f * v));
    if (index == 2)
        return juce::String(100 - n) + "/" + juce::String(n);
    return juce::String(n);
}

//==============================================================================
tolvane::pedal::FacePolicy PellwynAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    p.liveArea = kMotifDamage;
    // Besides the table's nine values a preset may hold the sync switch, and it marks the division order its
    // rate was saved in; either may be absent.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        using tolvane::pedal::PresetField;
        config.fields.push_back(
            {juce::Identifier(tolvane::pedal::idText(Param::sync)), PresetField::optionalInt, kAbsent, 0.0, 1.0});
        config.fields.push_back({juce::Identifier("divOrder"), PresetField::optionalInt, kAbsent, 0.0, 2.0});
    };
    return p;
}

tolvane::pedal::PedalBrand PellwynAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "PELLWYN";
    b.accent = col::slate2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::slate2, col::slate1, col::slateMid};
    b.lamp = kPowerDot;
    b.letteringSpacing = 5.0f;
    b.veil = juce::Colour(0x73121417);
    return b;
}

PellwynAudioProcessorEditor::PellwynAudioProcessorEditor(pellwyn::PellwynAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    // The preset bar in the slate colours.
    colourPresetBar(juce::Colour(0xff0e1016), juce::Colour(0xff2a2e34), juce::Colour(0xff10131a));

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], pellwyn::kKnobs[i]);
    }
    for (std::size_t row = 0; row < chips.size(); ++row)
    {
        std::vector<juce::String> labels;
        for (const char* name : *pellwyn::kChoiceNames[row])
            labels.emplace_back(name);
        chips[row] = bindChipRow(pellwyn::kChoices[row], std::move(labels), kTray);
    }

    syncFoot.setClickingTogglesState(true);
    syncFoot.onClick = [this] { repaint(); };
    addAndMakeVisible(syncFoot);
    if (pedalProcessor.parameter(Param::sync) != nullptr)
        syncAttachment = bindButton(Param::sync, syncFoot);

    const auto extra = extraFields(presets.config());

    // Saving marks the preset as written in the present division order.
    bar.setCapture(
        [this, extra, capture = tolvane::pedal::parameterCallbacks(tree, presets.config(), pedal.programTable()).capture]
        {
            auto preset = capture();
            if (extra.divOrder < preset.values.size())
                preset.values[extra.divOrder] = 2.0;
            return preset;
        });

    // A user preset sets the sync switch first when it stored one; an older preset's rate then reads in the
    // present division order while sync is on (the stored preset keeps its values).
    bar.setApplyUser(
        [this, extra, write = tolvane::pedal::parameterCallbacks(tree, presets.config(), pedal.programTable()).applyUser](
            const tolvane::pedal::UserPreset& preset)
        {
            auto copy = preset;
            const double sync = fieldValue(copy, extra.sync);
            if (std::isfinite(sync))
                if (auto* parameter = pedalProcessor.parameter(Param::sync))
                    parameter->setValueNotifyingHost(std::lround(sync) != 0 ? 1.0f : 0.0f);
            const auto rate = static_cast<std::size_t>(pellwyn::Param::rate);
            if (std::isnan(fieldValue(copy, extra.divOrder)) && paramValue(Param::sync) > 0.5f && rate < copy.values.size())
                copy.values[rate] = presentOrderRate(copy.values[rate]);
            for (const auto i : {extra.sync, extra.divOrder})
                if (i < copy.values.size())
                    copy.values[i] = kAbsent;
            write(copy);
        });

    // The opening match compares the nine values, an older preset's rate as it would be applied.
    bar.setMatcher(
        [this, extra, factory = tolvane::pedal::parameterCallbacks(tree, presets.config(), pedal.programTable())]
        {
            const auto current = factory.capture();
            for (int row = 0; row < bar.policy().factoryCount; ++row)
                if (bar.matches(factory.factoryPreset(row), current))
                    return row + 1;
            for (int i = 0; i < presets.size(); ++i)
            {
                auto copy = presets.presets()[static_cast<std::size_t>(i)];
                const double sync = fieldValue(copy, extra.sync);
                const bool syncOn = std::isfinite(sync) ? std::lround(sync) != 0 : paramValue(Param::sync) > 0.5f;
                const auto rate = static_cast<std::size_t>(pellwyn::Param::rate);
                if (std::isnan(fieldValue(copy, extra.divOrder)) && syncOn && rate < copy.values.size())
                    copy.values[rate] = presentOrderRate(copy.values[rate]);
                for (const auto f : {extra.sync, extra.divOrder})
                    if (f < copy.values.size())
                        copy.values[f] = kAbsent;
                if (bar.matches(copy, current))
                    return bar.userId(i);
            }
            return tolvane::pedal::PresetBar::kManualId;
        });

    cachedBypass = bypassed();
    cachedBlendZero = pellwyn::blendIsZero(paramValue(Param::blend));
    cachedSync = paramValue(Param::sync) > 0.5f;
    if (cachedBlendZero)
        knobs[kCrossKnob].setAlpha(kDimmed);
    finishConstruction();
}

PellwynAudioProcessorEditor::~PellwynAudioProcessorEditor() = default;

void PellwynAudioProcessorEditor::layoutControls()
{
    constexpr std::array<juce::Point<int>, 6> windowKnobs{{{45, 354}, {158, 354}, {271, 354}, {45, 470}, {158, 470}, {271, 470}}};
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(windowKnobs[i].x, windowKnobs[i].y, 64, 64);
    for (std::size_t row = 0; row < chips.size(); ++row)
        if (chips[row] != nullptr)
            chips[row]->setBounds(kChipBounds[row][0], kChipBounds[row][1], kChipBounds[row][2], kChipBounds[row][3]);
    bypassFoot.setBounds(110, 637, 46, 46);
    syncFoot.setBounds(224, 637, 46, 46);
}

std::uint64_t PellwynAudioProcessorEditor::dimmedKnobs() const
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i].getAlpha() < 0.99f)
            mask |= std::uint64_t{1} << i;
    return mask;
}

float PellwynAudioProcessorEditor::dimming(std::size_t knob) const
{
    if (knob == kCrossKnob && pellwyn::blendIsZero(paramValue(Param::blend)))
        return kDimmed;
    if (knob == kSweepKnob && processor.getTotalNumOutputChannels() < 2)
        return kDimmed;
    return 1.0f;
}

void PellwynAudioProcessorEditor::applyDimming()
{
    tolvane::pedal::fadeTo(knobs[kCrossKnob], cachedBlendZero ? kDimmed : 1.0f);
    tolvane::pedal::fadeTo(knobs[kSweepKnob], cachedMonoOutput ? kDimmed : 1.0f);
}

void PellwynAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool bypassedNow = bypassed();
    const bool blendZero = pellwyn::blendIsZero(paramValue(Param::blend));
    const bool sync = paramValue(Param::sync) > 0.5f;
    const bool mono = processor.getTotalNumOutputChannels() < 2;

    if (bypassedNow != cachedBypass || blendZero != cachedBlendZero || sync != cachedSync || mono != cachedMonoOutput)
    {
        cachedBypass = bypassedNow;
        cachedBlendZero = blendZero;
        cachedSync = sync;
        cachedMonoOutput = mono;
        applyDimming();
        // The enclosure draws each knob's well at the knob's opacity, so the cached layer follows the mask.
        if (const auto mask = dimmedKnobs(); mask != dimMask)
        {
            dimMask = mask;
            dropStaticCache();
        }
        plan.whole = true;
        if (bypassedNow)
            return;
    }
    else if (bypassedNow)
        return; // the motif stands still where the bypass caught it

    // The motif shows the free-running rate, also while the tremolo follows the tempo.
    lfoPhase += 0.35f * std::pow(46.0f, paramValue(Param::rate)) / 30.0f;
    while (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;
}

//==============================================================================
// Drawing

tolvane::materials::Face PellwynAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face; // the whole body, every finish on
    face.body = tolvane::pedal::FaceRecipes::darkBody(col::graph1, col::graph2, col::graph3);
    face.scaleInk = col::slate2;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, syncFoot);
    return face;
}

void PellwynAudioProcessorEditor::paintKnobTexts(juce::Graphics& g, bool staticPass) const
{
    using tolvane::light::drawSpaced;
    const bool synced = paramValue(Param::sync) > 0.5f;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const float cx = static_cast<float>(kKnobPos[i].x) + 32.0f;
        const float y = static_cast<float>(kKnobPos[i].y);
        const auto alpha = static_cast<juce::uint8>(std::min(255, static_cast<int>(std::lround(255.0f * dimming(i)))));
        // The labels that can dim are drawn live; the others are cached with the enclosure.
        const bool liveLabel = i == kCrossKnob || i == kSweepKnob;
        if (liveLabel != staticPass)
            drawSpaced(g, pellwyn::kParamLabels[i], plain(9.0f), col::label.withAlpha(alpha), cx, y + 75.0f, 1.6f);
        if (staticPass)
            continue;
        g.setFont(plain(9.0f));
        g.setColour(col::slateMid.withAlpha(alpha));
        g.drawText(knobValueText(static_cast<int>(i), paramValue(pellwyn::kKnobs[i]), synced),
                   juce::Rectangle<float>(cx - 20.0f, y + 78.0f, 40.0f, 11.0f), juce::Justification::centred, true);
    }
}

void PellwynAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::slate2, 90.0f);

    drawSpaced(g, "TREMOLO / GATE", plain(8.5f), col::slateMid, 180.0f, 92.0f, 2.2f);
    paintKnobTexts(g, true);

    g.setFont(juce::Font(10.5f, juce::Font::bold));
    g.setColour(col::slateMid);
    g.drawText("V", juce::Rectangle<float>(252.5f, 353.5f, 13.0f, 13.0f), juce::Justification::centred, false);
    g.drawText("H", juce::Rectangle<float>(320.5f, 353.5f, 13.0f, 13.0f), juce::Justification::centred, false);

    drawSpaced(g, "BYPASS", plain(9.0f), col::slateMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "TEMPO", plain(9.0f), col::slateMid, 237.0f, 642.0f, 2.0f);

    drawSpaced(g, "WAVE", plain(8.0f), col::label, 81.5f, 240.0f, 1.6f);
    drawSpaced(g, "WIDTH", plain(8.0f), col::label, 175.5f, 240.0f, 1.6f);
    drawSpaced(g, "RHYTHM", plain(8.0f), col::label, 274.0f, 240.0f, 1.6f);

    paintMakerMark(g, col::label);
}

void PellwynAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    // The motif: three falling teeth whose height follows the depth and breathes with the oscillator by an
    // amount that follows the blend, and a marker scanning with it.
    const float depth = paramValue(Param::depth);
    const float blend = paramValue(Param::blend);
    const float s = -std::cos(2.0f * kPi * lfoPhase);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x1e));
    g.drawLine(86.0f, 150.0f, 274.0f, 150.0f, 0.8f);

    const float a = 22.0f * (0.55f + 0.45f * depth);
    const float b = 11.0f * (0.35f + 0.65f * blend) * s;
    const float top = 150.0f + b - a, bottom = 150.0f + a - b;
    juce::Path teeth;
    teeth.startNewSubPath(88.0f, top);
    teeth.quadraticTo(110.0f, top, 120.0f, 150.0f);
    teeth.quadraticTo(130.0f, bottom, 152.0f, bottom);
    teeth.lineTo(152.0f, top);
    teeth.quadraticTo(174.0f, top, 184.0f, 150.0f);
    teeth.quadraticTo(194.0f, bottom, 216.0f, bottom);
    teeth.lineTo(216.0f, top);
    teeth.quadraticTo(238.0f, top, 248.0f, 150.0f);
    teeth.quadraticTo(258.0f, bottom, 272.0f, bottom);
    juce::ColourGradient ink(col::bone.withAlpha((juce::uint8)0xd9), 88.0f, 150.0f,
                             col::slate2.withAlpha((juce::uint8)0xf2), 272.0f, 150.0f, false);
    ink.addColour(0.5, col::slate2.withAlpha((juce::uint8)0x80));
    g.setGradientFill(ink);
    g.strokePath(teeth, juce::PathStrokeType(2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float x = 180.0f + 46.0f * s;
    juce::ColourGradient scan(col::slate2.withAlpha(0.0f), x, 122.0f, col::slate2.withAlpha(0.0f), x, 178.0f, false);
    scan.addColour(0.5, col::slate1.withAlpha(std::clamp(0.3f + 0.3f * depth, 0.0f, 1.0f)));
    g.setGradientFill(scan);
    g.fillRect(juce::Rectangle<float>(x - 1.0f, 122.0f, 2.0f, 56.0f));

    if (g.getClipBounds().toFloat().intersects(kKnobTextLocal))
        paintKnobTexts(g, false);

    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, !bypassed(), col::ledwhite);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, paramValue(Param::sync) > 0.5f, col::ledwhite);
}

} // namespace pellwyn_ui
