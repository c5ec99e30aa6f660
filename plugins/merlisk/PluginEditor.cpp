#include "plugins/merlisk/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace merlisk_ui
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kKnobMatch = 0.002f;
constexpr float kDimAlpha = 0.35f;
constexpr float kTwoPi = 2.0f * kPi;

// The string display, pedal units: the strings span x 68..292 around the centre line y 166.
constexpr float kStringLeft = 68.0f, kStringWidth = 224.0f, kCentreY = 166.0f;
constexpr int kStringPoints = 161;

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

/** `c` with its alpha byte scaled by `factor`, rounded, at most 255. */
juce::Colour scaledAlpha(juce::Colour c, float factor)
{
    const auto byte = std::lround(static_cast<float>(c.getAlpha()) * factor);
    return c.withAlpha(static_cast<juce::uint8>(std::clamp<long>(byte, 0, 255)));
}

/** One octave voice of the display: its pitch ratio, where it hangs (positive above the centre line), how far
    it swings, and whether it sounds below the root. */
struct Voice
{
    float ratio, offset, amplitude;
    bool lower;
};
constexpr std::array<Voice, 4> kVoices{{{0.25f, -44.0f, 10.0f, true},
                                        {0.5f, -24.0f, 9.0f, true},
                                        {2.0f, 24.0f, 5.0f, false},
                                        {4.0f, 44.0f, 3.5f, false}}};

/** The four voices' levels from DOWN and UP: the first half of a knob brings in the near octave, the second
    half the far one. */
std::array<float, 4> voiceLevels(float down, float up)
{
    auto nearOf = [](float k)
    {
        const float v = std::min(2.0f * k, 1.0f);
        return v * v;
    };
    auto farOf = [](float k)
    {
        const float v = 2.0f * k - 1.0f;
        return k > 0.5f ? v * v : 0.0f;
    };
    return {farOf(down), nearOf(down), nearOf(up), farOf(up)};
}

/** One string outline: `halfWaves` of sin across the display, squared up by a positive character, broken into
    pieces at random by a negative one, its third partial weighted by `toneTerm`. */
juce::Path stringTrace(float ratio, float lift, float amplitude, float toneTerm, float character, float phi,
                       juce::int64 seed, float brightness)
{
    const int halfWaves = std::max(1, static_cast<int>(std::lround(2.0f * ratio)));
    const float drive = 6.0f * character + 1.0f;
    const float squareNorm = character > 0.0f ? 1.0f / std::tanh(drive) : 1.0f;
    const float gapChance = -0.35f * character;
    const float fundamental = brightness * amplitude * std::cos(phi);
    const float third = brightness * amplitude * toneTerm * std::cos(3.0f * phi + 0.7f);
    juce::Random random(seed);
    juce::Path path;
    bool open = false;
    for (int j = 0; j < kStringPoints; ++j)
    {
        const float u = static_cast<float>(j) / static_cast<float>(kStringPoints - 1);
        const float w = static_cast<float>(halfWaves) * kPi * u;
        float s = std::sin(w);
        if (character > 0.0f)
            s = std::tanh(drive * s) * squareNorm;
        const float h = std::sin(3.0f * w);
        if (character < 0.0f && random.nextFloat() < gapChance)
        {
            open = false;
            continue;
        }
        const float x = kStringLeft + kStringWidth * u;
        const float y = kCentreY - lift - (s * fundamental + h * third);
        if (open)
            path.lineTo(x, y);
        else
            path.startNewSubPath(x, y);
        open = true;
    }
    return path;
}

void strokeTrace(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness)
{
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** The lamp over a foot switch centred on `x` (pedal units): ledwhite with its glow when lit. */
void drawFootLed(juce::Graphics& g, float x, bool lit)
{
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {x, 564.0f}, lit, col::ledwhite, juce::Colour(0xFF34302A));
}
} // namespace

bool slotDim(int slot, float down, float up, bool secondOn) noexcept
{
    if (kSlotParam[static_cast<std::size_t>(slot)] == Param::tone)
        return down <= 0.001f && up <= 0.001f;
    if (kSlotParam[static_cast<std::size_t>(slot)] == Param::player)
        return !secondOn;
    return false;
}

//==============================================================================
tolvane::pedal::FacePolicy MerliskAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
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
    b.updatePalette = {col::acc2, col::acc1, col::graph3};
    b.lamp = kPowerDot;
    b.letteringSpacing = 8.0f;
    b.veil = juce::Colour(0x73121417);
    b.productId = "merlisk";
    return b;
}

MerliskAudioProcessorEditor::MerliskAudioProcessorEditor(merlisk::MerliskAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xFF333333));
    colourPresetBar(juce::Colour(0xFF0E1016), juce::Colour(0xFF2A2E34), juce::Colour(0xFF10131A));

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], kSlotParam[i]);
    }

    engineChips = bindChipRow(Param::engine, {"POLY", "MONO", "VINT"}, kFaceInk);
    rangeChips = bindChipRow(Param::range, {"ALL", "ROOT", "12STR"}, kFaceInk);
    attackChips = bindChipRow(Param::attack, {"PICK", "SWELL", "SLOW"}, kFaceInk);

    // The second player's foot: a tap latches it, a long press plays it only while held.
    playerFoot.reservePopupClick = false;
    playerFoot.isOn = [this] { return secondOn(); };
    playerFoot.setOn = [this](bool on)
    {
        setSwitchParameter(Param::second, on);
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
                    return bar.userId(i);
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

float MerliskAudioProcessorEditor::slotDim(int slot) const
{
    return merlisk_ui::slotDim(slot, paramValue(Param::down), paramValue(Param::up), secondOn()) ? kDimAlpha : 1.0f;
}

void MerliskAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i][0] + 10, kKnobPos[i][1] + 60, 64, 64);
    if (engineChips != nullptr)
        engineChips->setBounds(36, 304, 97, 20);
    if (rangeChips != nullptr)
        rangeChips->setBounds(141, 304, 97, 20);
    if (attackChips != nullptr)
        attackChips->setBounds(247, 304, 97, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    playerFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> MerliskAudioProcessorEditor::otherFeet()
{
    return {&playerFoot};
}

void MerliskAudioProcessorEditor::followPlaying()
{
    const float peak = pedal.readings().inputPeak.load(std::memory_order_relaxed);
    const int onsets = pedal.readings().onsetCount.load(std::memory_order_relaxed);
    const bool playing = !bypassed() && peak > 0.0018f;
    if (playing)
    {
        constexpr float tick = 1.0f / 30.0f;
        phase += tick;
        const float target = std::clamp((20.0f * std::log10(peak) + 55.0f) / 40.0f, 0.0f, 1.0f);
        tolvane::dsp::followEnvelope(meter, target, 0.6f, 0.15f);
        if (onsets == lastOnset)
            sinceOnset += tick;
        else
        {
            lastOnset = onsets;
            sinceOnset = 0.0f;
        }
        // PICK rings with a dying 2.2 Hz swing; SWELL and SLOW rise along an S-curve over 0.5 and 1.5 s.
        const int attack = parameterIndex(Param::attack);
        const float t = sinceOnset;
        if (attack <= 0)
            envelope = 1.0f - std::cos(4.4f * kPi * t) * std::exp(-t / 0.16f);
        else
        {
            const float j = std::min(t / (attack == 1 ? 0.5f : 1.5f), 1.0f);
            envelope = (3.0f - 2.0f * j) * j * j;
        }
    }
    else
    {
        meter = 0.0f;
        envelope = 1.0f;
        sinceOnset = 10.0f;
        lastOnset = onsets;
    }
    active = playing;
}

void MerliskAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    // The state the whole drawing depends on beyond the knob values: bypass, the second player, the engine, a
    // mono output, TONE's dimming and PLAYER's.
    const bool second = secondOn();
    const int key = (bypassed() ? 1 : 0) + (second ? 2 : 0) + 8 * (parameterIndex(Param::engine) & 3) +
                    (pedal.getTotalNumOutputChannels() < 2 ? 32 : 0) + (slotDim(3) < 1.0f ? 512 : 0) +
                    (second ? 0 : 2048);
    const bool keyChanged = key != stateKey;
    if (keyChanged)
    {
        stateKey = key;
        for (std::size_t i = 0; i < knobs.size(); ++i)
        {
            const float a = slotDim(static_cast<int>(i));
            if (std::abs(knobs[i].getAlpha() - a) > 0.002f) // a component keeps its alpha in 8 bits
                knobs[i].setAlpha(a);
        }
    }

    // The knob wells carry the knobs' opacity, so a change in the dimmed set redraws the cached layer.
    followDimMask(tolvane::pedal::knobDimMask(knobs), plan);

    const bool wasActive = active;
    if (!animationFrozen)
        followPlaying();
    if (keyChanged)
        plan.whole = true;
    else if (active || wasActive)
    {
        const auto area = kLiveArea.getIntersection(getLocalBounds());
        if (!area.isEmpty())
            plan.areas.push_back(area);
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face MerliskAudioProcessorEditor::makeFace(const juce::ColourGradient& body) const
{
    tolvane::materials::Face face;
    face.body = body;
    face.scaleInk = col::acc2;
    face.paintBody = false; // the static layer paints the graphite body and the terracotta band itself
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, playerFoot);
    return face;
}

tolvane::materials::Face MerliskAudioProcessorEditor::enclosure() const
{
    return makeFace({});
}

void MerliskAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const juce::Rectangle<float> body{0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight};
    constexpr float corner = 26.0f;
    g.setGradientFill(tolvane::pedal::FaceRecipes::darkBody(col::graph1, col::graph2, col::graph3));
    g.fillRoundedRectangle(body, corner);

    // The terracotta band runs down the right side, its left edge from x 248.4 at the top to 112.8 at the foot.
    {
        juce::Path rounded, band;
        rounded.addRoundedRectangle(body, corner);
        band.startNewSubPath(248.4f, 0.0f);
        band.lineTo(361.0f, 0.0f);
        band.lineTo(361.0f, 686.0f);
        band.lineTo(112.8f, 686.0f);
        band.closeSubPath();
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(rounded);
        g.reduceClipRegion(band);
        g.setGradientFill(tolvane::pedal::FaceRecipes::darkBody(col::terra1, col::terra2, col::terra3));
        g.fillRect(body);
    }

    // The chrome reads light or dark from the body colour: the mean of graphite and terracotta.
    const auto blend = col::graph2.interpolatedWith(col::terra2, 0.5f);
    tolvane::materials::drawPedalChrome(
        g,
        makeFace(juce::ColourGradient(blend, 0.0f, 0.0f, blend, tolvane::materials::kBodyWidth,
                                      tolvane::materials::kBodyHeight, false)),
        g.getInternalContext().getPhysicalPixelScaleFactor());

    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::acc2, 90.0f);
    drawSpaced(g, "POLY OCTAVE", plainFont(8.5f), col::accMid, 180.0f, 92.0f, 1.9f);
    drawSpaced(g, "ENGINE", plainFont(8.0f), col::label, 74.665f, 240.0f, 1.6f);
    drawSpaced(g, "RANGE", plainFont(8.0f), col::label, 179.995f, 240.0f, 1.6f);
    drawSpaced(g, "ATTACK", plainFont(8.0f), col::label, 285.335f, 240.0f, 1.6f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::accMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "PLAYER", plainFont(9.0f), col::accMid, 237.0f, 642.0f, 2.0f);
    paintMakerMark(g, col::label);
}

void MerliskAudioProcessorEditor::paintStrings(juce::Graphics& g) const
{
    const float on = bypassed() ? 0.0f : 1.0f;
    const bool second = secondOn();
    const float player = paramValue(Param::player), tone = paramValue(Param::tone);
    const float character = paramValue(Param::character);
    const int engine = parameterIndex(Param::engine), range = parameterIndex(Param::range);
    const bool quiet = meter <= 0.001f;
    const float brightness = quiet ? 0.55f : 0.55f + 0.45f * meter;

    g.setColour(juce::Colour(0x16FFFFFF));
    g.drawLine(kStringLeft, kCentreY, kStringLeft + kStringWidth, kCentreY, 0.6f);

    // A string rests as one still trace; while playing it blurs into five traces a fifth of a turn apart,
    // moving at 5 x ratio cycles per second. Gaps of a broken string change nine times a second of `phase`.
    auto drawOctaveString = [&](float ratio, float lift, float amplitude, float toneOf, float ch, float lag,
                                juce::int64 seed, juce::Colour colour, float thickness)
    {
        const float toneTerm = 0.22f * toneOf;
        const auto step = static_cast<juce::int64>(std::trunc(9.0f * (phase - lag)));
        if (quiet)
        {
            strokeTrace(g, stringTrace(ratio, lift, amplitude, toneTerm, ch, 0.6f, seed + step, brightness), colour,
                        thickness);
            return;
        }
        const auto faint = scaledAlpha(colour, 0.34f);
        for (int k = 0; k < 5; ++k)
        {
            const float phi = (phase - lag) * 5.0f * ratio * kTwoPi + static_cast<float>(k) * 1.2566f;
            strokeTrace(g, stringTrace(ratio, lift, amplitude, toneTerm, ch, phi, seed + k + step, brightness), faint,
                        thickness);
        }
    };

    // MONO squares the lower strings up; POLY and VINT break them into flickering pieces.
    const float c = engine == 1 ? character : -character;
    const float lag2 = 0.03f + 0.1f * player; // how far the second player trails, seconds
    const auto levels = voiceLevels(paramValue(Param::down), paramValue(Param::up));
    for (std::size_t i = 0; i < kVoices.size(); ++i)
    {
        const auto& v = kVoices[i];
        const float a = levels[i] * on;
        if (a < 0.02f)
            continue;
        const float fi = static_cast<float>(i);
        const float wobble = quiet ? 1.0f : 1.0f + 0.12f * std::sin(2.199115f * phase + fi);
        const float lift = envelope * v.offset * wobble;
        const auto colour = (v.lower ? col::acc2 : col::acc1).withAlpha(std::clamp(0.25f + 0.7f * a, 0.0f, 1.0f));
        const float thickness = std::abs(v.offset) > 30.0f ? 1.4f : 2.0f;
        const float ch = v.lower ? c : 0.0f;
        const auto seedOf = [i](int base) { return static_cast<juce::int64>(base) + static_cast<juce::int64>(i); };
        drawOctaveString(v.ratio, lift, v.amplitude, tone, ch, 0.0f, seedOf(11), colour, thickness);

        if (!v.lower && range == 2) // 12 string: a thinner, fainter twin just above, 13 ms behind
            drawOctaveString(v.ratio, lift + 3.5f, 0.9f * v.amplitude, tone, 0.0f, 0.013f, seedOf(21),
                             scaledAlpha(colour, 0.6f), 0.7f * thickness);

        if (second) // the second player's string trails each voice, a little further from the centre line
        {
            const float m =
                quiet ? 2.0f + 2.0f * player : 2.0f + 4.0f * player * std::sin(1.445133f * phase + 1.7f * fi);
            const float lift2 = v.offset > 0.0f ? lift + m : lift - m;
            const float phi2 = quiet ? 0.6f : (phase - lag2) * v.ratio * 10.0f * kPi;
            const auto seed = seedOf(31) + static_cast<juce::int64>(std::trunc(9.0f * (phase - lag2)));
            strokeTrace(g, stringTrace(v.ratio, lift2, v.amplitude, 0.22f * tone, ch, phi2, seed, brightness),
                        scaledAlpha(colour, 0.5f), 0.6f * thickness);
        }
    }

    // The played root, faint even with DRY at 0, and drawn while bypassed too.
    const float rootAlpha = std::clamp(0.2f + 0.8f * 1.414f * std::abs(paramValue(Param::dry)), 0.2f, 1.0f);
    drawOctaveString(1.0f, 0.0f, 9.0f, 0.0f, 0.0f, 0.0f, 7, col::bone.withAlpha(rootAlpha), 2.2f);
}

void MerliskAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    paintStrings(g);

    const auto font = plainFont(9.0f);
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        const float x = static_cast<float>(kKnobPos[k][0]), y = static_cast<float>(kKnobPos[k][1]);
        const float f = slotDim(static_cast<int>(k));
        drawSpaced(g, kSlotLabels[k], font, scaledAlpha(col::label, f), x + 32.0f, y + 75.0f, 1.6f);
        g.setFont(font);
        g.setColour(scaledAlpha(col::accMid, f));
        g.drawText(tolvane::pedal::FaceRecipes::wholePercent(knobs[k].getValue()),
                   juce::Rectangle<float>(x + 12.0f, y + 78.0f, 40.0f, 11.0f),
                   juce::Justification::centred, true);
    }

    drawFootLed(g, 123.0f, !bypassed());
    drawFootLed(g, 237.0f, secondOn());
}

} // namespace merlisk_ui
