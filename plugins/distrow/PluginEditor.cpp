#include "plugins/distrow/PluginEditor.h"

#include "dsp/Xorshift.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace distrow_ui
{
namespace
{
using distrow::Param;
constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

/** The knobs' top-left corners on the face, in knob order (fuzz, tone, high, body, level, tight). */
constexpr std::array<juce::Point<int>, 6> kKnobPos{{{45, 392}, {158, 392}, {158, 508}, {271, 508}, {271, 392}, {45, 508}}};
constexpr std::array<const char*, 6> kKnobLabels{"FUZZ", "TONE", "HIGH", "BODY", "LEVEL", "TIGHT"};
constexpr std::array<Param, 4> kSelectorParams{Param::diode, Param::pad, Param::ghost, Param::gate};
constexpr std::array<const char*, 4> kSelectorLabels{"DIODE", "INPUT", "GHOST", "GATE"};

juce::Font plain(float height)
{
    return juce::Font(height, juce::Font::plain);
}

using Xorshift = tolvane::dsp::Xorshift32;

std::size_t fieldIndex(const tolvane::pedal::PresetStoreConfig& config, const juce::String& attr)
{
    for (std::size_t i = 0; i < config.fields.size(); ++i)
        if (config.fields[i].attr == juce::Identifier(attr))
            return i;
    return config.fields.size();
}
} // namespace

CrackLine crackLine(int gate)
{
    CrackLine line;
    line.gap = gate <= 0 ? 0.0f : (gate == 1 ? 25.0f : 13.0f);
    const auto xAt = [](std::size_t i) { return 88.0f + 184.0f * static_cast<float>(i) / 32.0f; };
    const auto walk = [](float y, float u) { return std::clamp(y + (u - 0.5f) * 5.0f, 143.0f, 157.0f); };
    if (line.gap <= 0.0f)
    {
        Xorshift r{0xEA5BF637u};
        float y = 149.3396f;
        line.points[0] = {88.0f, y};
        for (std::size_t i = 1; i < line.points.size(); ++i)
            line.points[i] = {xAt(i), y = walk(y, r.next())};
    }
    else
    {
        Xorshift r{0x4A85909Cu};
        float y = 150.04347f;
        for (std::size_t i = 0; i < line.points.size(); ++i)
            line.points[i] = {xAt(i), y = walk(y, r.next())};
    }
    return line;
}

juce::uint8 sparkAlpha(float fuzz)
{
    const float a = 0.18f * fuzz + 0.16f;
    if (a >= 1.0f)
        return 255;
    if (a <= 0.0f)
        return 0;
    return static_cast<juce::uint8>(std::lround(a * 255.0f));
}

std::vector<Spark> sparks(const CrackLine& line, float fuzz)
{
    if (!std::isfinite(fuzz))
        fuzz = 0.0f;
    const int count = static_cast<int>(std::round(9.0f * std::clamp(fuzz, 0.0f, 1.0f))) + 4;
    std::vector<Spark> out;
    Xorshift r{0xF006C328u};
    for (int k = 0; k < count; ++k)
    {
        const auto start = line.points[2 + static_cast<std::size_t>(std::floor(28.0f * r.next()))];
        if (line.gap > 0.0f && std::abs(start.x - CrackLine::kGapCentre) < line.gap)
            continue;
        const float u2 = r.next(), u3 = r.next(), u4 = r.next();
        float a = 0.6f + 0.9f * u3;
        if (u2 > 0.5f)
            a = -a;
        const int segments = static_cast<int>(std::floor(3.0f * u4)) + 2;
        Spark s;
        s.accent = k % 3 == 0;
        float x = start.x, y = start.y;
        s.path.startNewSubPath(x, y);
        for (int j = 0; j < segments; ++j)
        {
            const float u5 = r.next(), u6 = r.next();
            const float length = 5.0f + 9.0f * u5;
            a += (u6 - 0.5f) * 0.8f;
            x += 0.6f * length * std::cos(a);
            y = std::clamp(y + length * std::sin(a), 116.0f, 184.0f);
            s.path.lineTo(x, y);
        }
        out.push_back(std::move(s));
    }
    return out;
}

//==============================================================================
tolvane::pedal::FacePolicy DistrowAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    p.liveArea = kStrip;
    // A player (or a test) may keep the presets elsewhere by naming the file.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    { config.pathOverrideEnv = "TOLVANE_USER_PRESETS_FILE"; };
    return p;
}

tolvane::pedal::PedalBrand DistrowAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "DISTROW";
    b.accent = col::madder2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::madder2, col::madder1, col::madderMid};
    b.lamp = kPowerDot;
    b.letteringSpacing = 3.0f;
    b.veil = juce::Colour(0x73100c0a);
    return b;
}

DistrowAudioProcessorEditor::DistrowAudioProcessorEditor(distrow::DistrowAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    colourPresetBar(juce::Colour(0xff121012), juce::Colour(0xff2a2426), juce::Colour(0xff160a05));

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], distrow::kKnobs[i]);
    }
    const std::array<juce::StringArray, 4> items{juce::StringArray{"SI", "OPEN", "GE"}, juce::StringArray{"HI", "LO"},
                                                 juce::StringArray{"OFF", "GHOST", "FULL"},
                                                 juce::StringArray{"OFF", "SOFT", "TIGHT"}};
    for (std::size_t i = 0; i < selectors.size(); ++i)
    {
        selectors[i].items = items[i];
        bindSelector(selectors[i], kSelectorParams[i]);
    }

    // The trim is stored in dB and written first; it is no part of what makes a preset the one that sounds.
    const std::size_t trimField = fieldIndex(presets.config(), tolvane::pedal::idText(Param::trim));
    const auto callbacks = tolvane::pedal::parameterCallbacks(tree, presets.config(), pedal.programTable());
    bar.setApplyUser(
        [this, trimField, write = callbacks.applyUser](const tolvane::pedal::UserPreset& preset)
        {
            if (trimField < preset.values.size() && std::isfinite(preset.values[trimField]))
                if (auto* trim = pedalProcessor.parameter(Param::trim))
                    trim->setValueNotifyingHost(
                        trim->convertTo0to1(static_cast<float>(preset.values[trimField])));
            write(preset);
        });
    bar.setMatcher(
        [this, trimField, callbacks]
        {
            const auto withoutTrim = [trimField](tolvane::pedal::UserPreset p)
            {
                if (trimField < p.values.size())
                    p.values[trimField] = kAbsent;
                return p;
            };
            const auto current = callbacks.capture();
            for (int row = 0; row < bar.policy().factoryCount; ++row)
                if (bar.matches(withoutTrim(callbacks.factoryPreset(row)), current))
                    return row + 1;
            for (int i = 0; i < presets.size(); ++i)
                if (bar.matches(withoutTrim(presets.presets()[static_cast<std::size_t>(i)]), current))
                    return bar.userId(i);
            return tolvane::pedal::PresetBar::kManualId;
        });

    finishConstruction();
}

DistrowAudioProcessorEditor::~DistrowAudioProcessorEditor() = default;

void DistrowAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i].x, kKnobPos[i].y, 64, 64);
    for (std::size_t i = 0; i < selectors.size(); ++i)
        selectors[i].setBounds(80, 250 + 36 * static_cast<int>(i), 220, 20);
    bypassFoot.setBounds(167, 637, 46, 46);
}

int DistrowAudioProcessorEditor::gateIndex() const
{
    const float v = paramValue(Param::gate);
    return std::isfinite(v) ? std::clamp(static_cast<int>(std::lround(v)), 0, 2) : 0;
}

void DistrowAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    juce::ignoreUnused(plan);
    if (!bypassed())
    {
        animPhase += 0.006f;
        if (animPhase >= 1.0f)
            animPhase -= 1.0f;
    }
    followSelectors();
}

//==============================================================================
// Drawing

tolvane::materials::Face DistrowAudioProcessorEditor::enclosure() const
{
    juce::ColourGradient body(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.55, col::body2);
    tolvane::materials::Face face;
    face.bounds = {0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight};
    face.radius = 26.0f;
    face.body = body;
    face.scaleInk = col::madder2;
    face.gloss = face.paintBody = face.screws = face.grain = face.vignette = face.bevel = true;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    return face;
}

void DistrowAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    g.setGradientFill(juce::ColourGradient(col::madder2.withAlpha(0.0f), 60.0f, 77.0f, col::madder2, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(60.0f, 77.0f, 120.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(col::madder2, 180.0f, 77.0f, col::madder2.withAlpha(0.0f), 300.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 120.0f, 1.4f));

    drawSpaced(g, "SPLINTERED FUZZ", plain(8.5f), col::madderMid, 180.0f, 92.0f, 1.9f);
    for (std::size_t i = 0; i < knobs.size(); ++i)
        drawSpaced(g, kKnobLabels[i], plain(9.0f), col::label, static_cast<float>(kKnobPos[i].x) + 22.0f,
                   static_cast<float>(kKnobPos[i].y) + 15.0f, 1.6f);
    for (std::size_t i = 0; i < selectors.size(); ++i)
        drawSpaced(g, kSelectorLabels[i], plain(8.0f), col::label, 180.0f, 186.0f + 36.0f * static_cast<float>(i), 1.6f);
    drawSpaced(g, "BYPASS", plain(9.0f), col::madderMid, 180.0f, 642.0f, 2.0f);

    tolvane::light::drawHouseMark(g, {138.0f, 650.0f, 16.0f, 16.0f});
    drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 662.0f, 3.2f);
}

void DistrowAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const CrackLine line = crackLine(gateIndex());
    const float fuzz = paramValue(Param::fuzz);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x14));
    g.drawLine(86.0f, 150.0f, 274.0f, 150.0f, 0.8f);

    // The crack line, broken where the gate's window lies.
    juce::Path crack;
    bool open = false;
    for (std::size_t i = 0; i < line.points.size(); ++i)
    {
        if (!line.kept(i))
        {
            open = false;
            continue;
        }
        if (open)
            crack.lineTo(line.points[i]);
        else
            crack.startNewSubPath(line.points[i]);
        open = true;
    }
    juce::ColourGradient ink(col::bone.withAlpha((juce::uint8)0xd9), 88.0f, 150.0f,
                             col::madder2.withAlpha((juce::uint8)0xf2), 272.0f, 150.0f, false);
    ink.addColour(0.5, col::madder1.withAlpha((juce::uint8)0xa6));
    g.setGradientFill(ink);
    g.strokePath(crack, juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const juce::uint8 alpha = sparkAlpha(std::isfinite(fuzz) ? fuzz : 0.0f);
    for (const Spark& s : sparks(line, fuzz))
    {
        g.setColour((s.accent ? col::madder2 : col::bone).withAlpha(alpha));
        g.strokePath(s.path, juce::PathStrokeType(0.9f));
    }

    // The glow travelling along the line, hidden in the gate's gap.
    const auto at = static_cast<std::size_t>(std::clamp(static_cast<int>(std::lround(animPhase * 32.0f)), 0, 32));
    if (line.kept(at))
    {
        const auto p = line.points[at];
        g.setGradientFill(juce::ColourGradient(col::madder1.withAlpha((juce::uint8)0xd9), p.x, p.y,
                                               col::madder1.withAlpha((juce::uint8)0), p.x + 7.0f, p.y + 7.0f, true));
        g.fillEllipse(p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f);
    }
    if (line.gap > 0.0f)
    {
        g.setColour(col::madder2.withAlpha((juce::uint8)0x47));
        for (const float x : {CrackLine::kGapCentre - line.gap, CrackLine::kGapCentre + line.gap})
            g.drawLine(x, 123.0f, x, 177.0f, 1.0f);
    }

    g.setFont(plain(9.0f));
    g.setColour(col::madderMid);
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const float v = paramValue(distrow::kKnobs[i]);
        const auto n = static_cast<int>(std::nearbyint(100.0f * (std::isfinite(v) ? v : 0.0f)));
        g.drawText(juce::String(n),
                   juce::Rectangle<float>(static_cast<float>(kKnobPos[i].x) + 2.0f,
                                          static_cast<float>(kKnobPos[i].y) + 18.0f, 40.0f, 11.0f),
                   juce::Justification::centred, true);
    }

    tolvane::pedal::FaceChrome::FootLamp::draw(g, {180.0f, 564.0f}, !bypassed(), col::ledwhite);
}

} // namespace distrow_ui
