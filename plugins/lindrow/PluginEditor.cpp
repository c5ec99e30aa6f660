#include "plugins/lindrow/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace lindrow_ui
{
namespace
{
using lindrow::Param;

constexpr std::array<juce::Point<int>, 6> kKnobPos{{{45, 342}, {158, 342}, {271, 342}, {45, 476}, {158, 476}, {271, 476}}};

struct ChipPlace
{
    Param param;
    juce::Rectangle<int> bounds;
    std::vector<juce::String> labels;
};
const std::array<ChipPlace, 3> kChipPlaces{{
    {Param::speed, {39, 296, 96, 24}, {"FULL", "HALF", "DOUB"}},
    {Param::tail, {151, 296, 78, 24}, {"TAPE", "INHALE"}},
    {Param::echo, {245, 296, 96, 24}, {"OFF", "ECHO", "PALIN"}},
}};

juce::Font plain(float height)
{
    return juce::Font(height, juce::Font::plain);
}

/** `c` at a fractional opacity: 0 at or below 0, 255 at or above 1, else round(255 a). */
juce::Colour atAlpha(juce::Colour c, float a)
{
    const int byte = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : static_cast<int>(std::lround(255.0f * a)));
    return c.withAlpha(static_cast<juce::uint8>(byte));
}

/** Each channel moved towards white: 255 - (255 - c) / (1 + b), truncated. */
juce::Colour brightened(juce::Colour c, float b)
{
    const auto up = [b](juce::uint8 v)
    { return static_cast<juce::uint8>(255.0f - (255.0f - static_cast<float>(v)) / (1.0f + b)); };
    return juce::Colour(up(c.getRed()), up(c.getGreen()), up(c.getBlue()), c.getAlpha());
}

juce::Path forwardCurve()
{
    juce::Path p;
    p.startNewSubPath(92.0f, 166.0f);
    p.lineTo(100.0f, 120.0f);
    p.quadraticTo(122.0f, 150.0f, 142.0f, 160.0f);
    p.quadraticTo(158.0f, 165.0f, 170.0f, 166.0f);
    return p;
}

juce::Path reverseCurve()
{
    juce::Path p;
    p.startNewSubPath(190.0f, 166.0f);
    p.quadraticTo(202.0f, 165.0f, 218.0f, 160.0f);
    p.quadraticTo(238.0f, 150.0f, 260.0f, 120.0f);
    p.lineTo(268.0f, 166.0f);
    return p;
}

void stroke(juce::Graphics& g, const juce::Path& p, juce::Colour c, float width)
{
    g.setColour(c);
    g.strokePath(p, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void dot(juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour c)
{
    g.setColour(c);
    g.fillEllipse(centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}
} // namespace

juce::Path pathPrefix(const juce::Path& path, float fraction, juce::Point<float>& head)
{
    juce::Path out;
    const float t = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    if (t <= 0.0f)
        return out;
    constexpr float kTolerance = 0.6f;
    float total = 0.0f;
    for (juce::PathFlatteningIterator it(path, {}, kTolerance); it.next();)
        total += juce::Point<float>(it.x1, it.y1).getDistanceFrom({it.x2, it.y2});
    const float target = t * total;
    if (target <= 0.0f)
        return out;

    float run = 0.0f;
    bool started = false;
    for (juce::PathFlatteningIterator it(path, {}, kTolerance); it.next();)
    {
        const juce::Point<float> a{it.x1, it.y1}, b{it.x2, it.y2};
        if (!started)
        {
            out.startNewSubPath(a);
            head = a;
            started = true;
        }
        const float length = a.getDistanceFrom(b);
        if (target > run + length)
        {
            out.lineTo(b);
            head = b;
            run += length;
            continue;
        }
        const float u = length < 1e-6f ? 0.0f : (target - run) / length;
        head = a + (b - a) * u;
        out.lineTo(head);
        return out;
    }
    return out;
}

bool movedSincePainted(float now, float painted, float threshold) noexcept
{
    return std::abs(now - painted) > 0.0001f || ((now > threshold) != (painted > threshold));
}

juce::String readout(float value)
{
    const float v = std::isfinite(value) ? value : 0.0f;
    return juce::String(static_cast<long long>(std::nearbyint(v * 100.0f)));
}

//==============================================================================
tolvane::pedal::FacePolicy LindrowAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    // Nothing moves on an idle tick: the emblem and the answer lamp ask for their own areas when they change.
    p.liveArea = {};
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        // A preset holds the six knobs only; the mix law changed, so presets move to the v2 file.
        auto& fields = config.fields;
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [](const tolvane::pedal::PresetField& f)
                                    {
                                        return std::none_of(kParamIDs.begin(), kParamIDs.end(), [&f](const char* id)
                                                            { return f.attr.toString() == id; });
                                    }),
                     fields.end());
        for (auto& f : fields)
        {
            f.kind = tolvane::pedal::PresetField::f32;
            f.fallback = 0.5;
        }
        config.v2From = lindrow::LindrowAudioProcessor::mixLaw();
        config.v2From->absentMix = 0.25;
        config.v2AbsentMix = 0.25;
    };
    return p;
}

tolvane::pedal::PedalBrand LindrowAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "LINDROW";
    b.accent = col::viol2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::viol2, col::viol1, col::violMid};
    b.lamp = kPowerDot;
    b.letteringBaseline = 62.0f;
    b.letteringHeight = 30.0f;
    b.letteringSpacing = 3.0f;
    b.versionBaseline = 73.0f;
    b.veil = juce::Colour(0x73140c1c);
    return b;
}

LindrowAudioProcessorEditor::LindrowAudioProcessorEditor(lindrow::LindrowAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), proc(processor)
{
    presetBox.setColour(juce::ComboBox::textColourId, col::bone);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3a3346));
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::textColourOffId, col::label);
    presetsButton.setColour(juce::TextButton::buttonColourId, col::viol2);
    colourPresetBar(juce::Colour(0xff17121e), juce::Colour(0xff2c2438), col::ink);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], lindrow::kKnobs[i]);
    }

    // Each chip row writes its parameter and nothing else: a choice is no part of a preset, so the box keeps
    // showing the preset the knobs hold.
    for (std::size_t i = 0; i < chips.size(); ++i)
        chips[i] = bindChipRow(kChipPlaces[i].param, kChipPlaces[i].labels, kTray, false);

    modeFoot.setClickingTogglesState(false);
    modeFoot.order = tolvane::widgets::FootSwitch::HookOrder::hookFirst;
    modeFoot.onPress = [this] { flipMode(); };
    addAndMakeVisible(modeFoot);

    finishConstruction();
}

LindrowAudioProcessorEditor::~LindrowAudioProcessorEditor() = default;

bool LindrowAudioProcessorEditor::flowMode() const
{
    return paramValue(Param::mode) > 0.5f;
}

void LindrowAudioProcessorEditor::flipMode()
{
    setSwitchParameter(Param::mode, !(paramValue(Param::mode) > 0.5f));
    repaint();
}

void LindrowAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPos[i].x, kKnobPos[i].y, 64, 64);
    for (std::size_t i = 0; i < chips.size(); ++i)
        if (chips[i] != nullptr)
            chips[i]->setBounds(kChipPlaces[i].bounds);
    bypassFoot.setBounds(110, 637, 46, 46);
    modeFoot.setBounds(224, 637, 46, 46);
}

void LindrowAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const auto& shown = proc.readings();
    constexpr auto relaxed = std::memory_order_relaxed;
    const bool flow = shown.mode.load(relaxed) >= 0.5f;

    // The lamp: full in Flow; in Gap lit while a voice plays, dimmer while the playing ducks it.
    float target = 0.0f;
    if (flow)
        target = 1.0f;
    else
        for (const auto& v : shown.voices)
            if (v.active.load(relaxed))
                target = shown.duckAmount.load(relaxed) > 0.5f ? 0.45f : 1.0f;
    tolvane::dsp::glide(lampLevel, target, 0.35f);

    const bool off = bypassed();
    float capture = 0.0f, progress = 0.0f;
    if (!off)
    {
        const int most = shown.maxAnswerLength.load(relaxed);
        if (shown.phraseActive.load(relaxed) && most >= 1)
            capture = std::clamp(static_cast<float>(shown.phraseLength.load(relaxed)) / static_cast<float>(most), 0.0f,
                                 1.0f);
        if (flow)
        {
            const int window = shown.flowWindow.load(relaxed);
            if (window >= 1)
                progress = std::clamp(static_cast<float>(shown.flowPos0.load(relaxed) / window), 0.0f, 1.0f);
        }
        else
        {
            int youngest = -1, youngestAge = 0, youngestDuration = 0;
            for (std::size_t i = 0; i < shown.voices.size(); ++i)
            {
                const auto& v = shown.voices[i];
                if (!v.active.load(relaxed) || v.released.load(relaxed))
                    continue;
                const int age = v.age.load(relaxed);
                if (youngest < 0 || age < youngestAge)
                {
                    youngest = static_cast<int>(i);
                    youngestAge = age;
                    youngestDuration = v.duration.load(relaxed);
                }
            }
            if (youngest >= 0 && youngestDuration >= 1)
                progress = std::clamp(static_cast<float>(youngestAge) / static_cast<float>(youngestDuration), 0.0f, 1.0f);
        }
    }
    tolvane::dsp::glide(captureLevel, capture, 0.3f);
    answerProgress = progress;

    if (const int count = shown.answerCount.load(relaxed); count != lastAnswerCount)
    {
        lastAnswerCount = count;
        if (!off)
            answerFlash = 1.0f;
    }
    answerFlash *= 0.8f;
    if (answerFlash < 0.004f)
        answerFlash = 0.0f;

    const bool emblemDue = movedSincePainted(captureLevel, paintedCapture, 0.01f)
                           || movedSincePainted(answerProgress, paintedProgress, 0.005f)
                           || movedSincePainted(lampLevel, paintedLamp, 0.02f)
                           || movedSincePainted(answerFlash, paintedFlash, 0.02f);
    const float footLamp = off ? 0.0f : lampLevel;
    const float footFlash = off ? 0.0f : answerFlash;
    const bool lampDue = movedSincePainted(footLamp, paintedFootLamp, 0.05f)
                         || movedSincePainted(footFlash, paintedFootFlash, 0.02f);

    // A parameter change repaints the whole face (the shell's sweep, after this); what is asked for here is
    // then covered as well, so the painted values may follow now.
    if (emblemDue)
    {
        plan.areas.push_back(kEmblemArea);
        paintedCapture = captureLevel;
        paintedProgress = answerProgress;
        paintedLamp = lampLevel;
        paintedFlash = answerFlash;
    }
    if (lampDue)
    {
        plan.areas.push_back(kAnswerLampArea);
        paintedFootLamp = footLamp;
        paintedFootFlash = footFlash;
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face LindrowAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face;
    juce::ColourGradient body(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.55, col::body2);
    face.body = body;
    face.scaleInk = col::viol2;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, modeFoot);
    return face;
}

void LindrowAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const auto face = enclosure();
    tolvane::materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The title rule, fading out to both sides.
    g.setGradientFill(juce::ColourGradient(col::viol2.withAlpha((juce::uint8)0), 60.0f, 77.0f, col::viol2, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(60.0f, 77.0f, 120.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(col::viol2, 180.0f, 77.0f, col::viol2.withAlpha((juce::uint8)0), 300.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 120.0f, 1.4f));

    drawSpaced(g, "REVERSE DELAY", plain(8.5f), col::violMid, 180.0f, 92.0f, 1.9f);

    const auto caption = col::viol2.withAlpha((juce::uint8)0xb2);
    drawSpaced(g, "SPEED", plain(8.0f), caption, 77.0f, 230.0f, 1.6f);
    drawSpaced(g, "TAIL", plain(8.0f), caption, 180.0f, 230.0f, 1.6f);
    drawSpaced(g, "ECHO", plain(8.0f), caption, 283.0f, 230.0f, 1.6f);

    constexpr std::array<const char*, 6> names{"LISTEN", "ANSWER", "SWELL", "SPACE", "DUCK", "MIX"};
    constexpr std::array<float, 3> columns{67.0f, 180.0f, 293.0f};
    for (std::size_t i = 0; i < names.size(); ++i)
        drawSpaced(g, names[i], plain(9.0f), col::label, columns[i % 3], i < 3 ? 357.0f : 491.0f, 1.6f);

    drawSpaced(g, "BYPASS", plain(9.0f), col::violMid, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "MODE", plain(9.0f), col::violMid, 237.0f, 642.0f, 2.0f);

    paintMakerMark(g, col::label);
}

void LindrowAudioProcessorEditor::paintEmblem(juce::Graphics& g) const
{
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform(0.92f, 0.0f, 14.4f, 0.0f, 0.92f, 11.52f));

    // The divider between the phrase and its answer.
    {
        juce::Path line;
        line.startNewSubPath(180.0f, 114.0f);
        line.lineTo(180.0f, 174.0f);
        juce::Path dashed;
        const float dashes[] = {3.0f, 4.0f};
        juce::PathStrokeType(1.0f).createDashedStroke(dashed, line, dashes, 2);
        g.setColour(juce::Colour(0x38ffffff));
        g.fillPath(dashed);
    }

    const auto forward = forwardCurve();
    stroke(g, forward, col::bone, 2.4f);
    juce::Point<float> head;
    if (captureLevel > 0.01f)
    {
        const auto p = pathPrefix(forward, captureLevel, head);
        stroke(g, p, col::bone.withAlpha((juce::uint8)0x33), 6.0f);
        const auto bright = brightened(col::bone, 0.65f);
        stroke(g, p, bright, 3.0f);
        dot(g, head, 4.8f, bright);
    }

    const auto reverse = reverseCurve();
    if (lampLevel > 0.02f || answerFlash > 0.02f)
        stroke(g, reverse, atAlpha(col::viol2, 0.35f * lampLevel + 0.45f * answerFlash), 6.5f + 5.5f * answerFlash);
    stroke(g, reverse, atAlpha(col::viol2, 0.75f + 0.25f * lampLevel), 2.4f);
    if (answerProgress > 0.005f)
    {
        const auto p = pathPrefix(reverse, answerProgress, head);
        stroke(g, p, col::viol2.withAlpha((juce::uint8)0x47), 6.5f);
        const auto bright = brightened(col::viol2, 0.55f);
        stroke(g, p, bright, 3.2f);
        dot(g, head, 5.2f, bright);
    }

    juce::Path arrow;
    arrow.startNewSubPath(206.0f, 156.0f);
    arrow.lineTo(199.0f, 158.5f);
    arrow.lineTo(204.5f, 163.0f);
    stroke(g, arrow, col::viol2.withAlpha((juce::uint8)0xcc), 1.6f);
}

void LindrowAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const bool off = bypassed();
    const bool flow = flowMode();

    paintEmblem(g);

    // Knob readouts.
    g.setFont(plain(9.0f));
    g.setColour(col::violMid);
    constexpr std::array<juce::Point<float>, 6> boxes{{{47.0f, 360.0f}, {160.0f, 360.0f}, {273.0f, 360.0f},
                                                       {47.0f, 494.0f}, {160.0f, 494.0f}, {273.0f, 494.0f}}};
    for (std::size_t i = 0; i < knobs.size(); ++i)
        g.drawText(readout(paramValue(lindrow::kKnobs[i])), juce::Rectangle<float>(boxes[i].x, boxes[i].y, 40.0f, 11.0f),
                   juce::Justification::centred, false);

    // The answer lamp over the mode foot.
    const float L = off ? 0.0f : lampLevel;
    const float F = off ? 0.0f : answerFlash;
    juce::Colour core(0xff2c2440);
    if (L > 0.05f || F > 0.02f)
    {
        const float r = 7.5f + 4.0f * F;
        g.setColour(atAlpha(col::viol2, std::min(1.0f, 0.55f * L + 0.4f * F)));
        g.fillEllipse(237.0f - r, 564.0f - r, 2.0f * r, 2.0f * r);
        core = atAlpha(col::viol2, std::min(1.0f, 0.45f + 0.55f * L + 0.3f * F));
    }
    g.setColour(core);
    g.fillEllipse(232.5f, 559.5f, 9.0f, 9.0f);

    // The power lamp over the bypass foot.
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, !off, col::ledwhite, juce::Colour(0xff342e3e));

    // Which mode runs.
    const juce::Font bold(9.0f, juce::Font::bold);
    const juce::Colour unlit(0xff4a4258);
    drawSpaced(g, "GAP", bold, !flow && !off ? col::viol2 : unlit, 206.0f, 546.0f, 2.0f);
    drawSpaced(g, "FLOW", bold, flow && !off ? col::viol2 : unlit, 270.0f, 546.0f, 2.0f);
    if (!off)
    {
        g.setColour(col::viol2.withAlpha((juce::uint8)0xe6));
        g.fillRoundedRectangle(flow ? 256.0f : 192.0f, 550.0f, 28.0f, 2.0f, 1.0f);
    }
}

} // namespace lindrow_ui
