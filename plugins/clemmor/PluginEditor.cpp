#include "plugins/clemmor/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/state/PedalParams.h"
#include "plugins/clemmor/ClemmorNoise.h"

#include <algorithm>
#include <cmath>

namespace clemmor_ui
{
using clemmor::ClemmorAudioProcessor;
using clemmor::Param;
using tolvane::pedal::PresetBar;

namespace
{
juce::Colour alpha(juce::Colour c, float fraction)
{
    const int a = fraction <= 0.0f ? 0 : (fraction >= 1.0f ? 255 : juce::roundToInt(255.0f * fraction));
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::Font sans(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::Font mono(float height)
{
    return juce::Font("Courier New", height, juce::Font::bold);
}

const juce::Rectangle<float> kBody{0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
constexpr float kBodyCorner = 26.0f;
constexpr float kPi = 3.14159265f;

/** The face's dark well colours: the preset box, its buttons, the menus. */
const juce::Colour kWell{0xff17150f}, kWellText{0xffe4ddcd}, kWellOutline{0xff37332a}, kWellArrow{0xff8f8a78};

const char* const kStageLines[] = {"reconsidering as: CHORUS", "reconsidering as: PITCH",
                                   "reconsidering as: BITCRUSH"};
} // namespace

std::uint32_t nameSeed(const juce::String& name) noexcept
{
    std::uint32_t h = 0;
    for (auto p = name.getCharPointer(); !p.isEmpty();)
        h = h * 31u + static_cast<std::uint32_t>(p.getAndAdvance());
    return h;
}

juce::String loadingLine(float phase)
{
    const int dots = static_cast<int>(phase) % 3 + 1;
    juce::String line = "LOADING PRESETS" + juce::String::repeatedString(".", dots);
    if (static_cast<int>(2.0f * phase) % 2 == 0)
        line << "_";
    return line;
}

float loadingBarWidth(float phase) noexcept
{
    return std::max(0.0f, 109.8f + 1.5f * std::sin(kPi * phase));
}

// ---------------------------------------------------------------------------------------------------------------
// Construction

tolvane::pedal::FacePolicy ClemmorAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.enclosure = {10.0f, 60.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    p.enclosureRadius = kBodyCorner;
    p.bar = tolvane::pedal::BarGeometry::h820;
    // The user presets live in a folder of the product's name without its blanks.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        config.folder = "TheClemmor";
        config.rootTag = "TheClemmorUserPresets";
    };
    return p; // no live area: the tick decides what moves
}

tolvane::pedal::PedalBrand ClemmorAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "THE CLEMMOR";
    b.accent = col::teal2;
    b.ink = col::bone;
    b.label = kWellText;
    b.updatePalette = {col::teal2, col::teal1, col::teal1};
    b.letteringHeight = 25.0f;
    b.letteringSpacing = 0.8f;
    b.letteringBaseline = 62.0f;
    b.versionBaseline = 73.0f;
    b.veil = juce::Colour(0x5924211a);
    b.productId = "clemmor";
    return b;
}

ClemmorAudioProcessorEditor::ClemmorAudioProcessorEditor(ClemmorAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), clemmorProcessor(processor)
{
    powerDot.setVisible(false); // the lamp over the foot switch is drawn with the pedal

    presetBox.setColour(juce::ComboBox::backgroundColourId, kWell);
    presetBox.setColour(juce::ComboBox::textColourId, kWellText);
    presetBox.setColour(juce::ComboBox::outlineColourId, kWellOutline);
    presetBox.setColour(juce::ComboBox::arrowColourId, kWellArrow);
    for (auto* b : {&prevButton, &nextButton, &presetsButton})
    {
        b->setColour(juce::TextButton::buttonColourId, kWell);
        b->setColour(juce::TextButton::textColourOffId, kWellText);
    }
    presetBarLook.palette = presetBarPalette(col::teal2);

    // The older pedals' bar without headings: steps count from a selected factory preset, every parameter
    // change looks for the matching preset again.
    auto rules = tolvane::pedal::olderPedalsBar(bar.policy());
    rules.headings = false;
    rules.steps = tolvane::pedal::PresetBarPolicy::Steps::factoryFromSelection;
    rules.rematchOnChange = true;
    bar.setPolicy(rules);
    bar.setApplyFactory([this](int row) { clemmorProcessor.setCurrentProgram(row); });

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = {tolvane::widgets::TypedEntryStyle::Units::raw2dp, 52, col::teal1, juce::Colour(0xff10201e),
                          std::nullopt};
        knobAttachments[i] = bindKnob(knobs[i], clemmor::kKnobs[i], {true, true});
    }

    grid.getProperties().set("tolvane:clickable", true);
    grid.onChange = [this] { gagStep(); };
    grid.reseed(clemmor::factorySeed(0));
    addAndMakeVisible(grid);

    finishConstruction();
    // The opening match picks the grid's cells as any later one would.
    shownId = presetBox.getSelectedId();
    reseedFor(shownId);
    lastParams = {paramValue(Param::regret), paramValue(Param::panick)};
}

ClemmorAudioProcessorEditor::~ClemmorAudioProcessorEditor()
{
    for (auto* c : getChildren())
        c->setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void ClemmorAudioProcessorEditor::layoutControls()
{
    knobs[0].setBounds(103, 552, 64, 64);
    knobs[1].setBounds(213, 552, 64, 64);
    grid.setBounds(38, 292, 304, 228);
    bypassFoot.setBounds(167, 700, 46, 46);
}

tolvane::materials::Face ClemmorAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face;
    face.bounds = kBody;
    face.radius = kBodyCorner;
    juce::ColourGradient body(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.55, col::body2);
    face.body = body;
    face.scaleInk = accent();
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    return face;
}

// ---------------------------------------------------------------------------------------------------------------
// Accent, palette, gag step and grid seeds

juce::Colour ClemmorAudioProcessorEditor::accent() const
{
    float hue = hueOffset + 0.48584908f;
    hue -= std::floor(hue);
    return juce::Colour::fromHSV(hue, 0.52736318f, 0.78823531f, 1.0f);
}

std::array<juce::Colour, 13> ClemmorAudioProcessorEditor::presetBarPalette(juce::Colour accentColour) const
{
    return tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, accentColour);
}

void ClemmorAudioProcessorEditor::gagStep()
{
    hueOffset += 0.037f;
    if (hueOffset >= 1.0f)
        hueOffset -= 1.0f;
    dropStaticCache();
    presetBarLook.palette = presetBarPalette(accent());
    const std::uint32_t c = clemmorProcessor.takeSecondGuessDraw();
    if (tolvane::clemmor::noise(c, 0xC2FAF8A2u) < 0.5f)
        clemmorProcessor.setSecondGuessing(!clemmorProcessor.secondGuessing());
    repaint();
}

void ClemmorAudioProcessorEditor::reseedFor(int id)
{
    const int factoryCount = clemmorProcessor.getNumPrograms();
    if (id >= 1 && id <= factoryCount)
    {
        grid.reseed(clemmor::factorySeed(id - 1));
        return;
    }
    const int position = tolvane::pedal::PresetBar::userPositionFor(kUserBase, id);
    if (position >= 0 && position < presets.size())
        grid.reseed(nameSeed(presets.presets()[static_cast<std::size_t>(position)].name));
}

// ---------------------------------------------------------------------------------------------------------------
// The tick

void ClemmorAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool off = bypassed();
    if (!off)
    {
        animPhase += 0.033f;
        if (animPhase >= 4.0f)
            animPhase -= 4.0f;
    }
    const float m = clemmorProcessor.readings().levelMeanSquare.load(std::memory_order_relaxed);
    tolvane::dsp::glide(lampLevel, std::min(1.0f, 4.0f * std::sqrt(std::max(0.0f, m))), 0.15f);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const double v = knobs[i].getValue();
        if (v != lastKnobValues[i]) // a NaN always differs
        {
            lastKnobValues[i] = v;
            plan.whole = true;
        }
    }

    // Knobs that moved are matched against the presets here rather than after this tick, so the grid can take
    // the matched preset's cells at once.
    const std::array<float, 2> now{paramValue(Param::regret), paramValue(Param::panick)};
    if (now != lastParams)
    {
        lastParams = now;
        if (!bar.selectionMatches())
            bar.selectMatching();
    }

    // A preset chosen, stepped to or matched since the last look gives the grid its cells; "Manual" keeps them.
    if (const int id = presetBox.getSelectedId(); id != shownId)
    {
        shownId = id;
        reseedFor(id);
    }

    const bool guessing = clemmorProcessor.secondGuessing();
    const int previousState = faceState;
    if (off)
        faceState = -1;
    else if (guessing)
        faceState = 3;
    else if (clemmorProcessor.readings().eventRemaining.load(std::memory_order_relaxed) < 0)
        faceState = clemmorProcessor.readings().stage.load(std::memory_order_relaxed);
    else
        faceState = 4;
    const float dim = guessing ? 0.25f : 1.0f;
    const float lit = 255.0f * (lampLevel * 0.45f + 0.35f) * dim;
    const int previousLamp = lampByte;
    lampByte = lit <= 0.0f ? 0 : (lit >= 255.0f ? 255 : juce::roundToInt(lit));

    const auto bounds = getLocalBounds();
    const auto add = [&plan, &bounds](juce::Rectangle<int> area)
    {
        if (const auto clipped = area.getIntersection(bounds); !clipped.isEmpty())
            plan.areas.push_back(clipped);
    };
    if (!off)
        add(kDisplayArea);
    if (faceState != previousState)
    {
        add({0, 252, getWidth(), 20});
        add(kLampArea);
    }
    else if (!off && lampByte != previousLamp)
    {
        add(kLampArea);
    }
}

juce::String ClemmorAudioProcessorEditor::stateLine() const
{
    if (bypassed())
        return {};
    if (clemmorProcessor.secondGuessing())
        return "second-guessing itself (turn another knob)";
    if (clemmorProcessor.readings().eventRemaining.load(std::memory_order_relaxed) >= 0)
        return "PANICKING";
    return kStageLines[((clemmorProcessor.readings().stage.load(std::memory_order_relaxed) % 3) + 3) % 3];
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing: what does not move

void ClemmorAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    const auto a = accent();
    g.setGradientFill(juce::ColourGradient(a.withAlpha(0.0f), 74.0f, 77.0f, a, 180.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(74.0f, 77.0f, 106.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(a, 180.0f, 77.0f, a.withAlpha(0.0f), 286.0f, 77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 106.0f, 1.4f));

    tolvane::light::drawSpaced(g, "OPTION PARALYSIS BOX", sans(8.5f), col::puttyMid, 180.0f, 92.0f, 1.6f);
    tolvane::light::drawSpaced(g, "REGRET", sans(9.0f), col::label, 125.0f, 567.0f, 1.6f);
    tolvane::light::drawSpaced(g, "PANICK", sans(9.0f), col::label, 235.0f, 567.0f, 1.6f);
    tolvane::light::drawSpaced(g, "BYPASS", sans(9.0f), col::puttyMid, 180.0f, 702.0f, 2.0f);
    tolvane::light::drawHouseMark(g, {138.0f, 716.0f, 15.0f, 15.0f});
    tolvane::light::drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 728.0f, 3.2f);
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing: what moves

void ClemmorAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool off = bypassed();
    const float phase = animPhase;

    // The display: bezel, glass, the loading line that never finishes, its bar and the scan lines.
    const juce::Rectangle<float> bezel(65.0f, 103.0f, 230.0f, 84.0f);
    g.setGradientFill(juce::ColourGradient(col::label, 70.0f, 108.0f, juce::Colour(0xff1c1a14), 70.0f, 182.0f, false));
    g.fillRoundedRectangle(bezel, 9.0f);
    g.setColour(juce::Colour(0x33000000));
    g.drawRoundedRectangle(bezel, 9.0f, 1.0f);
    const juce::Rectangle<float> glass(70.0f, 108.0f, 220.0f, 74.0f);
    g.setColour(col::lcdBack);
    g.fillRoundedRectangle(glass, 5.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x14ffffff), 180.0f, 145.0f, juce::Colours::transparentBlack, 70.0f, 108.0f, true));
    g.fillRoundedRectangle(glass, 5.0f);
    g.setColour(juce::Colour(0x22ffffff));
    g.drawRoundedRectangle(glass, 5.0f, 1.0f);

    g.setFont(mono(13.0f));
    g.setColour(col::lcdInk.withAlpha(static_cast<juce::uint8>(0xeb)));
    g.drawText(loadingLine(phase), juce::Rectangle<float>(70.0f, 118.0f, 220.0f, 18.0f), juce::Justification::centred,
               true);
    g.setColour(col::lcdInk.withAlpha(static_cast<juce::uint8>(0x4c)));
    g.drawRect(juce::Rectangle<float>(88.0f, 146.0f, 184.0f, 11.0f), 1.0f);
    g.setColour(col::lcdInk.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.fillRect(juce::Rectangle<float>(90.0f, 148.0f, loadingBarWidth(phase), 7.0f));
    g.setColour(col::lcdBack.withAlpha(static_cast<juce::uint8>(0xe6)));
    for (float x = 94.0f; x < 270.0f; x += 6.0f)
        g.fillRect(juce::Rectangle<float>(x, 147.0f, 1.2f, 9.0f));
    g.setFont(mono(11.0f));
    g.setColour(col::lcdInk.withAlpha(static_cast<juce::uint8>(0xcc)));
    g.drawText("61%", juce::Rectangle<float>(70.0f, 160.0f, 220.0f, 15.0f), juce::Justification::centred, true);
    g.setColour(juce::Colour(0x0d000000));
    for (int k = 0; k < 24; ++k)
        g.fillRect(juce::Rectangle<float>(72.0f, 110.0f + 3.0f * static_cast<float>(k), 216.0f, 1.0f));

    if (const auto line = stateLine(); line.isNotEmpty())
        tolvane::light::drawSpaced(g, line.toUpperCase(), sans(8.5f), col::puttyMid, 180.0f, 203.0f, 1.4f);

    g.setFont(sans(9.0f));
    g.setColour(col::puttyMid);
    g.drawText(juce::String(juce::roundToInt(knobs[0].getValue() * 100.0)),
               juce::Rectangle<float>(85.0f, 570.0f, 80.0f, 11.0f), juce::Justification::centred, true);
    g.drawText(juce::String(juce::roundToInt(knobs[1].getValue() * 100.0)),
               juce::Rectangle<float>(195.0f, 570.0f, 80.0f, 11.0f), juce::Justification::centred, true);

    const juce::Rectangle<float> lamp(175.5f, 625.5f, 9.0f, 9.0f);
    juce::Colour lampColour(0xff5a5648);
    if (!off)
    {
        const float dim = clemmorProcessor.secondGuessing() ? 0.25f : 1.0f;
        const float a = (lampLevel * 0.45f + 0.35f) * dim;
        if (a > 0.0f)
        {
            juce::ColourGradient glow(alpha(col::ledwhite, a), 180.0f, 630.0f, alpha(col::ledwhite, 0.0f), 196.5f,
                                      630.0f, true);
            glow.addColour(0.3, alpha(col::ledwhite, 0.5f * a));
            glow.addColour(0.65, alpha(col::ledwhite, 0.16f * a));
            g.setGradientFill(glow);
            g.fillEllipse(163.5f, 613.5f, 33.0f, 33.0f);
        }
        lampColour = alpha(col::ledwhite, 0.4f + 0.6f * dim);
    }
    g.setColour(lampColour);
    g.fillEllipse(lamp);
    g.setColour(juce::Colour(0x59000000));
    g.drawEllipse(lamp, 0.8f);
    g.setColour(juce::Colour(0x73ffffff));
    g.fillEllipse(176.58f, 626.58f, 3.06f, 3.06f);
}

} // namespace clemmor_ui
