#include "plugins/merlisk/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/FaceChrome.h"
#include "pedal/FaceRecipes.h"
#include "pedal/PedalParams.h"

#include <algorithm>
#include <cmath>

juce::AudioProcessorEditor* merlisk::MerliskAudioProcessor::createEditor()
{
    return new merlisk_ui::MerliskAudioProcessorEditor(*this);
}

namespace merlisk_ui
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kKnobMatch = 0.002f;
constexpr float kDimAlpha = 0.35f;
// The string display, pedal units.
constexpr float kStringLeft = 52.0f, kStringRight = 330.0f;
constexpr std::array<float, 5> kStringY{126.0f, 159.0f, 192.0f, 225.0f, 258.0f};

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::Colour alphaOf(juce::Colour c, float a)
{
    const int byte = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : static_cast<int>(std::lround(255.0f * a)));
    return c.withAlpha(static_cast<juce::uint8>(byte));
}

/** The level a voice plays at from its knob: the near octave over the first half, the far one over the second. */
float nearLevel(float knob)
{
    return std::min(2.0f * std::clamp(knob, 0.0f, 1.0f), 1.0f);
}
float farLevel(float knob)
{
    return std::max(2.0f * std::clamp(knob, 0.0f, 1.0f) - 1.0f, 0.0f);
}
} // namespace

bool slotDim(int slot, float down, float up, bool secondOn) noexcept
{
    if (kSlotParam[static_cast<std::size_t>(slot)] == Param::tone)
        return down <= 0.0f && up <= 0.0f;
    if (kSlotParam[static_cast<std::size_t>(slot)] == Param::player)
        return !secondOn;
    return false;
}

//==============================================================================
tolvane::pedal::FacePolicy MerliskAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = 380;
    p.height = 752;
    p.liveArea = {}; // the tick decides every partial repaint
    return p;
}

tolvane::pedal::PedalBrand MerliskAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "MERLISK";
    b.accent = col::acc2;
    b.ink = col::bone;
    b.label = col::label;
    b.chipLight = col::acc1;
    b.chipText = col::graph3;
    b.lamp = kPowerDot;
    b.letteringSpacing = 5.0f;
    b.veil = juce::Colour(0x73121417);
    b.productId = "merlisk";
    return b;
}

MerliskAudioProcessorEditor::MerliskAudioProcessorEditor(merlisk::MerliskAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xFF17191D));
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xFF3A3F46));
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF2A2E34));
    presetsButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFF10131A));
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::acc2);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kSlotParam[i]);
    }

    using tolvane::widgets::SegChip;
    engineChips = SegChip::addTo(*this, tree, "engine", {"POLY", "MONO", "VINT"}, kFaceInk);
    rangeChips = SegChip::addTo(*this, tree, "range", {"ALL", "ROOT", "12STR"}, kFaceInk);
    attackChips = SegChip::addTo(*this, tree, "attack", {"PICK", "SWELL", "SLOW"}, kFaceInk);
    for (auto* row : {engineChips.get(), rangeChips.get(), attackChips.get()})
        if (row != nullptr)
            row->onChange = [this]
            {
                bar.markManual();
                repaint();
            };

    // The second player's foot: a tap latches it, a long press plays it only while held.
    playerFoot.reservePopupClick = false;
    playerFoot.isOn = [this] { return secondOn(); };
    playerFoot.setOn = [this](bool on)
    {
        setSwitchParameter("second", on);
        repaint();
    };
    addAndMakeVisible(playerFoot);

    // The opening selection: the first factory row, then the first user preset, whose knobs (within 0.002) and
    // choices the parameters match; the switches are not compared.
    bar.setMatcher(
        [this]
        {
            auto matches = [this](auto valueAt)
            {
                for (std::size_t c = 0; c < 9; ++c)
                {
                    const float want = static_cast<float>(valueAt(c));
                    const float have = paramValue(merlisk::kFactoryPresets.columns[c]);
                    if (c < 6 ? std::abs(have - want) > kKnobMatch + 1.0e-6f : std::lround(have) != std::lround(want))
                        return false;
                }
                return true;
            };
            const auto& rows = merlisk::kFactoryPresets.rows;
            for (std::size_t row = 0; row < rows.size(); ++row)
                if (matches([&](std::size_t c) { return rows[row].values[c]; }))
                    return static_cast<int>(row) + 1;
            const auto& user = presets.presets();
            for (int i = 0; i < static_cast<int>(user.size()); ++i)
            {
                const auto& values = user[static_cast<std::size_t>(i)].values;
                if (values.size() >= 9 && matches([&](std::size_t c) { return values[c]; }))
                    return 101 + i;
            }
            return tolvane::pedal::PresetBar::kManualId;
        });

    finishConstruction();
}

MerliskAudioProcessorEditor::~MerliskAudioProcessorEditor() = default;

bool MerliskAudioProcessorEditor::secondOn() const
{
    return paramValue(Param::second) > 0.5f;
}

void MerliskAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i][0] + 10, kKnobPos[i][1] + 60, 64, 64);
    if (engineChips != nullptr)
        engineChips->setBounds(33, 372, 97, 20);
    if (rangeChips != nullptr)
        rangeChips->setBounds(141, 372, 97, 20);
    if (attackChips != nullptr)
        attackChips->setBounds(249, 372, 97, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    playerFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> MerliskAudioProcessorEditor::otherFeet()
{
    return {&playerFoot};
}

void MerliskAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool off = bypassed();
    if (!animationFrozen)
    {
        const int onsets = pedal.onsetCount.load(std::memory_order_relaxed);
        const float peak = std::clamp(pedal.inputPeak.load(std::memory_order_relaxed), 0.0f, 1.0f);
        if (onsets != seenOnsets)
        {
            seenOnsets = onsets;
            meter = 1.0f;
        }
        meter = std::max(meter * 0.9f, std::min(1.0f, 3.0f * peak));
        if (meter < 0.002f)
            meter = 0.0f;
        if (meter > 0.0f && !off)
            phase = std::fmod(phase + 0.11f, 1.0f);
    }

    const float down = paramValue(Param::down), up = paramValue(Param::up);
    const bool second = secondOn();
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const bool dim = slotDim(static_cast<int>(i), down, up, second);
        const float a = dim ? kDimAlpha : 1.0f;
        if (std::abs(knobs[i].getAlpha() - a) > 0.01f) // a component keeps its alpha in 8 bits
            knobs[i].setAlpha(a);
        if (dim)
            mask |= std::uint64_t{1} << i;
    }
    if (mask != knobDimMask)
    {
        knobDimMask = mask;
        dropStaticCache();
        plan.whole = true;
    }
    if (plan.whole)
    {
        paintedPhase = phase;
        paintedMeter = meter;
        return;
    }
    if (std::abs(phase - paintedPhase) > 1.0e-4f || std::abs(meter - paintedMeter) > 1.0e-4f)
    {
        const auto area = kDisplayArea.getIntersection(getLocalBounds());
        if (!area.isEmpty())
            plan.areas.push_back(area);
        paintedPhase = phase;
        paintedMeter = meter;
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face MerliskAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face;
    face.paintBody = false; // the face paints its own graphite body and terracotta band
    face.grain = false;
    face.scaleInk = col::acc2;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto well = knobWell(knobs[i]);
        face.knobs.push_back(well);
    }
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, playerFoot);
    return face;
}

void MerliskAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const juce::Rectangle<float> body{0.0f, 0.0f, 360.0f, 686.0f};
    g.setGradientFill(tolvane::pedal::FaceRecipes::darkBody(col::graph1, col::graph2, col::graph3));
    g.fillRoundedRectangle(body, 26.0f);

    // The band behind the strings.
    const juce::Rectangle<float> band{0.0f, 100.0f, 360.0f, 184.0f};
    juce::ColourGradient terra(col::terra1, 0.0f, band.getY(), col::terra3, 0.0f, band.getBottom(), false);
    terra.addColour(0.55, col::terra2);
    g.setGradientFill(terra);
    g.fillRect(band);
    g.setColour(juce::Colour(0x59000000));
    g.drawLine(0.0f, band.getY() + 0.5f, 360.0f, band.getY() + 0.5f, 1.0f);
    g.drawLine(0.0f, band.getBottom() - 0.5f, 360.0f, band.getBottom() - 0.5f, 1.0f);

    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());
    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::acc2, 120.0f);
    drawSpaced(g, "POLY OCTAVE", plainFont(8.5f), col::accMid, 180.0f, 90.0f, 1.7f);

    const auto caption = alphaOf(col::label, 0.8f);
    drawSpaced(g, "ENGINE", plainFont(8.0f), caption, 71.5f, 306.0f, 1.6f);
    drawSpaced(g, "RANGE", plainFont(8.0f), caption, 179.5f, 306.0f, 1.6f);
    drawSpaced(g, "ATTACK", plainFont(8.0f), caption, 287.5f, 306.0f, 1.6f);

    for (std::size_t k = 0; k < kSlotCaption.size(); ++k)
    {
        const bool dim = (knobDimMask >> k) & 1u;
        drawSpaced(g, kSlotCaption[k], plainFont(9.0f), col::label.withMultipliedAlpha(dim ? kDimAlpha : 1.0f),
                   static_cast<float>(kKnobPos[k][0] + 32), static_cast<float>(kKnobPos[k][1] + 75), 1.6f);
    }
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::accMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "PLAYER", plainFont(9.0f), col::accMid, 237.0f, 642.0f, 2.0f);
    paintMakerMark(g, col::label);
}

void MerliskAudioProcessorEditor::paintStrings(juce::Graphics& g, bool off) const
{
    // Five strings: two octaves down and one down (acc2), the played root (bone), one up and two up (acc1). Each
    // string's swing follows its voice's level and the pick meter; the second player adds a faint twin.
    const float down = paramValue(Param::down), up = paramValue(Param::up);
    const std::array<float, 5> level{farLevel(down), nearLevel(down), 1.0f, nearLevel(up), farLevel(up)};
    const std::array<juce::Colour, 5> ink{col::acc2, col::acc2, col::bone, col::acc1, col::acc1};
    const std::array<float, 5> waves{1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
    const std::array<const char*, 5> names{"-2", "-1", "ROOT", "+1", "+2"};
    const bool second = secondOn() && paramValue(Param::player) > 0.0f;
    const float swing = off ? 0.0f : meter;

    for (std::size_t s = 0; s < 5; ++s)
    {
        const float y = kStringY[s];
        const float a = off ? 0.25f : 0.3f + 0.7f * level[s];
        tolvane::light::drawSpaced(g, names[s], plainFont(7.5f), alphaOf(col::bone, 0.75f), 34.0f, y + 2.5f, 1.0f);
        const float amplitude = 7.0f * swing * level[s];
        for (int twin = 0; twin < (second ? 2 : 1); ++twin)
        {
            juce::Path path;
            const float shift = twin == 0 ? 0.0f : 0.23f;
            const int steps = 96;
            for (int i = 0; i <= steps; ++i)
            {
                const float u = static_cast<float>(i) / static_cast<float>(steps);
                const float x = kStringLeft + u * (kStringRight - kStringLeft);
                const float envelope = std::sin(kPi * u);
                const float dy = amplitude * envelope * std::sin(2.0f * kPi * (waves[s] * u * 0.5f + phase + shift));
                if (i == 0)
                    path.startNewSubPath(x, y + dy);
                else
                    path.lineTo(x, y + dy);
            }
            g.setColour(alphaOf(ink[s], twin == 0 ? a : 0.45f * a));
            g.strokePath(path, juce::PathStrokeType(s == 2 ? 1.6f : 1.2f));
        }
    }
}

void MerliskAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool off = bypassed();
    paintStrings(g, off);

    g.setFont(plainFont(9.0f));
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        const float x = static_cast<float>(kKnobPos[k][0]), y = static_cast<float>(kKnobPos[k][1]);
        const bool dim = (knobDimMask >> k) & 1u;
        g.setColour(col::accMid.withMultipliedAlpha(dim ? kDimAlpha : 1.0f));
        const auto v = static_cast<int>(std::lround(100.0f * paramValue(kSlotParam[k])));
        g.drawText(juce::String(v), juce::Rectangle<float>(x + 10.0f, y + 78.0f, 44.0f, 11.0f),
                   juce::Justification::centred, true);
    }

    const bool second = secondOn();
    if (!off)
        tolvane::light::ledBloomA(g, 123.0f, 564.0f, 16.5f, col::ledwhite, 0.85f);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, false, col::ledwhite,
                                               off ? juce::Colour(0xFF30343A) : col::ledwhite);
    if (second && !off)
        tolvane::light::ledBloomA(g, 237.0f, 564.0f, 16.5f, col::ledwhite, 0.85f);
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {237.0f, 564.0f}, false, col::ledwhite,
                                               second ? col::ledwhite : juce::Colour(0xFF30343A));
}

} // namespace merlisk_ui
