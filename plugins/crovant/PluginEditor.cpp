#include "plugins/crovant/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "framework/platform/Environment.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace crovant
{
namespace
{
/** Brightening by k: each channel v becomes 255 - (255 - v) / (1 + k), truncated; alpha kept. */
juce::Colour brightened(juce::Colour c, float k)
{
    const auto f = [k](juce::uint8 v) { return static_cast<juce::uint8>(255.0f - (255.0f - v) / (1.0f + k)); };
    return juce::Colour(f(c.getRed()), f(c.getGreen()), f(c.getBlue()), c.getAlpha());
}

/** Darkening by k: each channel v becomes v / (1 + k), truncated; alpha kept. */
juce::Colour darkened(juce::Colour c, float k)
{
    const auto f = [k](juce::uint8 v) { return static_cast<juce::uint8>(v / (1.0f + k)); };
    return juce::Colour(f(c.getRed()), f(c.getGreen()), f(c.getBlue()), c.getAlpha());
}

juce::Point<float> onCircle(float cx, float cy, float radius, float angle)
{
    return {cx + radius * std::sin(angle), cy - radius * std::cos(angle)};
}
} // namespace

void LookAndFeel::drawRotarySlider(juce::Graphics& g,
                                   int x,
                                   int y,
                                   int width,
                                   int height,
                                   float sliderPos,
                                   float startAngle,
                                   float endAngle,
                                   juce::Slider&)
{
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    const float r = static_cast<float>(std::min(width, height)) / 2.0f - 2.0f;
    const float c = 0.78f * r;
    if (r <= 0.0f)
        return;

    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x33)));
    g.fillEllipse(cx - r, cy + 1.5f - r, 2.0f * r, 2.0f * r);

    // The knurled skirt: 48 wedges in two shades.
    constexpr int kWedges = 48;
    for (int i = 0; i < kWedges; ++i)
    {
        const float a0 = static_cast<float>(i) * juce::MathConstants<float>::twoPi / kWedges;
        const float a1 = static_cast<float>(i + 1) * juce::MathConstants<float>::twoPi / kWedges;
        juce::Path wedge;
        wedge.addTriangle({cx, cy}, onCircle(cx, cy, r, a0), onCircle(cx, cy, r, a1));
        g.setColour(juce::Colour(i % 2 == 0 ? 0xFF34343Au : 0xFF1A1A1Fu));
        g.fillPath(wedge);
    }
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x8C)));
    g.drawEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f);

    juce::ColourGradient cap(brightened(col::accent, 0.25f), cx, cy - 0.4f * c, col::accentDeep, cx, cy + c, true);
    cap.addColour(0.6, darkened(col::accent, 0.15f));
    g.setGradientFill(cap);
    g.fillEllipse(cx - c, cy - c, 2.0f * c, 2.0f * c);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x30)));
    g.drawEllipse(cx - (c - 1.0f), cy - (c - 1.0f), 2.0f * (c - 1.0f), 2.0f * (c - 1.0f), 1.4f);

    g.setColour(col::ink);
    g.fillRoundedRectangle(cx - 1.5f, cy - r - 1.0f, 3.0f, 7.0f, 1.5f);

    juce::Path pointer;
    pointer.addRoundedRectangle(-1.5f, -(c - 2.0f), 3.0f, c - 2.0f, 1.5f);
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    g.setColour(col::pointer);
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
}

} // namespace crovant

namespace crovant_ui
{
using crovant::CrovantAudioProcessor;
using crovant::Param;
namespace col = crovant::col;

namespace
{
juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::Colour withAlphaByte(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

float graphX(float x)
{
    return 58.0f + (juce::jlimit(-60.0f, 0.0f, x) + 60.0f) * 238.0f / 60.0f;
}

float graphY(float y)
{
    return 169.0f - (juce::jlimit(-60.0f, 0.0f, y) + 60.0f) * 58.0f / 60.0f;
}

/** Where each knob sits (editor pixels) with its engraved name and readout (pedal units). */
struct KnobPlace
{
    const char* name;
    int left, top;
    float nameX, nameY;
};
constexpr std::array<KnobPlace, 6> kKnobPlaces{{
    {"SUSTAIN", 45, 354, 67.0f, 369.0f},
    {"ATTACK", 158, 354, 180.0f, 369.0f},
    {"RELEASE", 271, 354, 293.0f, 369.0f},
    {"BLEND", 45, 470, 67.0f, 485.0f},
    {"TONE", 158, 470, 180.0f, 485.0f},
    {"LEVEL", 271, 470, 293.0f, 485.0f},
}};

} // namespace

tolvane::materials::ChipPalette chipPalette()
{
    return tolvane::materials::lightCoatChips(col::ink, col::accent);
}

juce::String LearnChipText::text() const
{
    if (listening)
    {
        const int percent = juce::jlimit(0, 100, juce::roundToInt(progress * 100.0f));
        return "LISTENING  " + juce::String(percent) + "%  KEEP PLAYING";
    }
    return confirmText.isNotEmpty() ? confirmText : idleText;
}

juce::String readoutText(int index, float value)
{
    char buffer[32];
    crovant::formatValue(index, value, buffer, sizeof(buffer));
    return juce::String(buffer);
}

juce::String roundedLevel(float refDb)
{
    return juce::String(static_cast<int>(std::nearbyint(refDb)));
}

juce::Path transferCurvePath(const crovant::Setting& s, float refDb, float makeupDb)
{
    const auto r = static_cast<std::size_t>(juce::jlimit(0, 3, s.ratio));
    const float ratio = crovant::kRatioValues[r];
    const float knee = crovant::kKneeDb[r];
    const float threshold = crovant::thresholdDb(refDb, s.sustain);
    const float offset = (s.level - 0.5f) * 36.0f + makeupDb;
    juce::Path path;
    path.startNewSubPath(58.0f, graphY(crovant::staticCurve(-60.0f, threshold, ratio, knee) + offset));
    for (int i = 1; i <= 72; ++i)
    {
        const float u = static_cast<float>(i) * 60.0f / 72.0f - 60.0f;
        path.lineTo(graphX(u), graphY(crovant::staticCurve(u, threshold, ratio, knee) + offset));
    }
    return path;
}

// ---------------------------------------------------------------------------------------------------------------
// Construction

tolvane::pedal::FacePolicy CrovantAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    return p; // no live area: the face's own duties decide what moves
}

tolvane::pedal::PedalBrand CrovantAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "CROVANT";
    b.accent = col::accent;
    b.ink = col::ink;
    b.label = juce::Colour(0xFFD7DBE0);
    b.updatePalette = {col::accent, col::accentDeep, col::ink};
    b.lamp = tolvane::widgets::PowerDotStyle::grey(
        {{0.0f, crovant::brightened(col::accent, 0.3f)}, {1.0f, col::accentDeep}}, withAlphaByte(col::accent, 0x59));
    b.letteringSpacing = 7.0f;
    b.veil = withAlphaByte(juce::Colours::black, 0x2E); // a light pedal needs only a thin shade
    return b;
}

CrovantAudioProcessorEditor::CrovantAudioProcessorEditor(CrovantAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), crovantProcessor(processor),
      learnChip({chipPalette(), col::accent, col::ghost}, "chip:learn")
{
    look.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    look.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xFF1C1E24));
    look.setColour(juce::PopupMenu::textColourId, juce::Colour(0xFFE8E8E4));
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, col::accent);
    look.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    // The preset bar: a near-black well with light text on the light pedal.
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xFF0E1016));
    presetBox.setColour(juce::ComboBox::textColourId, juce::Colour(0xFFECE4D3));
    for (auto* b : {&prevButton, &nextButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF2A2E34));
        b->setColour(juce::TextButton::textColourOffId, juce::Colour(0xFFD7DBE0));
    }
    presetsButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    presetBarLook.palette = {juce::Colour(0xFF111318),
                             juce::Colour(0xFF171A20),
                             withAlphaByte(juce::Colours::white, 0x24),
                             withAlphaByte(juce::Colours::black, 0xA6),
                             withAlphaByte(juce::Colours::black, 0x73),
                             juce::Colour(0xFF3B4048),
                             withAlphaByte(juce::Colours::black, 0x4C),
                             juce::Colour(0xFFD7DBE0),
                             juce::Colour(0xFFECE4D3),
                             juce::Colour(0xFF2A2E34),
                             withAlphaByte(juce::Colours::white, 0x1F),
                             juce::Colour(0xFFD7DBE0),
                             col::accent};

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = {tolvane::widgets::TypedEntryStyle::Units::percent01, 44, col::ink, juce::Colours::white,
                          col::accent};
        knobAttachments[i] = bindKnob(knobs[i], crovant::kKnobs[i]);
        knobs[i].setLookAndFeel(&look);
    }

    // The slot row changes the slot, not the preset: the box follows the slot on the next tick. A ratio picked
    // by hand is a sound of the player's own.
    abChip = bindChipRow(Param::ab, {"CHANNEL A", "CHANNEL B"}, tolvane::widgets::DetailPaint{chipPalette()}, false);
    ratioChip = bindChipRow(Param::ratio, {"2:1", "4:1", "8:1", "LIM"}, tolvane::widgets::DetailPaint{chipPalette()});

    autoChip.setClickingTogglesState(true);
    addAndMakeVisible(autoChip);
    autoAttachment = bindButton(Param::autoMakeup, autoChip);
    autoChip.onClick = [this]
    {
        bar.markManual();
        repaint();
    };

    // A click starts or cancels a learning; the chip has no long press (its tick is never run).
    learnChip.onClick = [this]
    {
        crovantProcessor.toggleLearning();
        repaint();
    };
    learnChip.setText(learnText.text());
    addAndMakeVisible(learnChip);

    abFoot.isOn = [this] { return paramValue(Param::ab) > 0.5f; };
    abFoot.setOn = [this](bool on)
    {
        setSwitchParameter(Param::ab, on);
        repaint();
    };
    abFoot.onContextMenu = [this] { showMidiMenu(1, abFoot); };
    addAndMakeVisible(abFoot);
    bypassFoot.reservePopupClick = true;
    bypassFoot.onContextMenu = [this] { showMidiMenu(0, bypassFoot); };

    // A factory pick goes through the processor's program change, into the active slot with its name; the
    // presets menu offers copying the active slot into the other one.
    bar.setApplyFactory([this](int row) { crovantProcessor.setCurrentProgram(row); });
    // From "- Manual -", ">" lands on the first factory preset.
    bar.setManualForwardPosition(-1);
    bar.extras = [this]
    {
        const int from = crovantProcessor.activeSlot.load() != 0 ? 1 : 0;
        return std::vector<tolvane::pedal::PresetMenuExtra>{
            {from == 1 ? "Copy B to A" : "Copy A to B", [this, from] { copySlot(from); }, false, true}};
    };
    // The box shows the preset the active slot holds: its name and its sound must both agree.
    bar.setMatcher([this] { return presetIdForSlot(); });
    bar.setAfterSave([this](const juce::String& name)
                     { crovantProcessor.slotNames[crovantProcessor.activeSlot.load() != 0 ? 1 : 0] = name; });
    // A chosen preset lands in the active slot, which carries its name.
    bar.setAfterApply(
        [this]
        {
            const int slot = crovantProcessor.activeSlot.load() != 0 ? 1 : 0;
            crovantProcessor.slotNames[static_cast<std::size_t>(slot)] = presetBox.getText();
            repaint();
        });

    finishConstruction();
}

CrovantAudioProcessorEditor::~CrovantAudioProcessorEditor()
{
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
}

void CrovantAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPlaces[i].left, kKnobPlaces[i].top, 64, 64);
    if (abChip != nullptr)
        abChip->setBounds(36, 304, 140, 20);
    if (ratioChip != nullptr)
        ratioChip->setBounds(184, 304, 116, 20);
    autoChip.setBounds(308, 304, 36, 20);
    learnChip.setBounds(92, 256, 196, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    abFoot.setBounds(224, 637, 46, 46);
}

tolvane::materials::Face CrovantAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face; // the whole body, every finish on
    face.body = tolvane::pedal::FaceRecipes::darkBody(col::body1, col::body2, col::body3);
    face.scaleInk = col::accent;
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, abFoot);
    return face;
}

// ---------------------------------------------------------------------------------------------------------------
// MIDI menu and slots

juce::PopupMenu CrovantAudioProcessorEditor::midiMenu(int target) const
{
    const bool learning = crovantProcessor.midi.learnTarget.load() == target + 1;
    const juce::String description = crovantProcessor.mapDescription(target);
    juce::PopupMenu menu;
    menu.addItem(1, learning ? "Cancel learning" : "Learn MIDI (then press the footboard switch)");
    menu.addItem(2, description.isNotEmpty() ? "Clear MIDI (" + description + ")" : juce::String("Clear MIDI"),
                 description.isNotEmpty());
    return menu;
}

void CrovantAudioProcessorEditor::showMidiMenu(int target, juce::Component& anchor)
{
    const bool wasLearning = crovantProcessor.midi.learnTarget.load() == target + 1;
    auto menu = midiMenu(target);
    menu.setLookAndFeel(&look);
    juce::Component::SafePointer<CrovantAudioProcessorEditor> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&anchor).withMinimumWidth(260),
                       [self, target, wasLearning](int result)
                       {
                           if (self != nullptr)
                               self->midiMenuChosen(target, wasLearning, result);
                       });
}

void CrovantAudioProcessorEditor::midiMenuChosen(int target, bool wasLearning, int result)
{
    auto& midi = crovantProcessor.midi;
    if (result == 1)
        midi.armLearn(target, wasLearning);
    else if (result == 2)
        midi.clearMap(target);
    repaint();
}

void CrovantAudioProcessorEditor::copySlot(int from)
{
    crovantProcessor.pair.copySlot(from, 1 - from);
    repaint();
}

// ---------------------------------------------------------------------------------------------------------------
// The tick

std::uint32_t faceStateKey(const StateKeyInputs& in)
{
    // Knob and slot values round half away from zero; the chip's progress and the level round ties to even.
    const auto milli = [](float v) { return static_cast<std::uint32_t>(std::lround(1000.0f * v)); };
    std::uint32_t key = (in.bypass ? 1u : 0u) + (in.ab ? 2u : 0u) + (in.autoMakeup ? 4u : 0u) +
                        8u * (static_cast<std::uint32_t>(std::lround(in.ratio)) & 3u);
    key ^= static_cast<std::uint32_t>(in.midiLearnCount) * 0x9E3779B1u;
    const std::array<float, 6> other{in.inactive.sustain, in.inactive.attack, in.inactive.release,
                                     in.inactive.blend,   in.inactive.tone,   in.inactive.level};
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        key ^= milli(in.knobs[i]) * (131u + 17u * i);
        key ^= milli(other[i]) * (1031u + 29u * i);
    }
    key ^= static_cast<std::uint32_t>(in.inactive.ratio) * 7919u + (in.inactive.autoMakeup ? 104729u : 0u);
    if (in.midiLearnTarget == 1)
        key ^= 1u << 30;
    if (in.midiLearnTarget == 2)
        key ^= 1u << 29;
    if (in.learnState == 1)
        key ^= 1u << 28;
    if (in.confirming)
        key ^= 1u << 27;
    if (in.refLearned)
        key ^= 1u << 26;
    key ^= static_cast<std::uint32_t>(static_cast<int>(std::nearbyint(40.0f * in.progress))) * 65537u;
    key ^= static_cast<std::uint32_t>(static_cast<int>(std::nearbyint(in.refDb))) * 40503u + 8100600u;
    return key;
}

int CrovantAudioProcessorEditor::computeStateKey() const
{
    const auto& p = crovantProcessor;
    StateKeyInputs in;
    in.bypass = paramValue(Param::bypass) > 0.5f;
    in.ab = paramValue(Param::ab) > 0.5f;
    in.autoMakeup = paramValue(Param::autoMakeup) > 0.5f;
    in.ratio = paramValue(Param::ratio);
    in.midiLearnCount = p.midi.version.load();
    for (std::size_t i = 0; i < crovant::kKnobs.size(); ++i)
        in.knobs[i] = paramValue(crovant::kKnobs[i]);
    in.inactive = p.slots[p.activeSlot.load() > 0 ? 0 : 1].load();
    in.midiLearnTarget = p.midi.learnTarget.load();
    in.learnState = p.learnState.load();
    in.confirming = juce::Time::currentTimeMillis() - p.learnedAtMs.load() < 3000;
    in.refLearned = p.refLearned.load();
    in.progress = learnText.progress;
    in.refDb = p.refDb.load();
    return static_cast<int>(faceStateKey(in));
}

int CrovantAudioProcessorEditor::presetIdForSlot() const
{
    using Bar = tolvane::pedal::PresetBar;
    const auto& p = crovantProcessor;
    const auto& name = p.slotNames[p.activeSlot.load() != 0 ? 1 : 0];
    const auto current = p.currentSetting();
    for (std::size_t row = 0; row < crovant::kPrograms.rows.size(); ++row)
        if (name == tolvane::pedal::text(crovant::kPrograms.rows[row].name) &&
            crovant::sameSetting(crovant::programSetting(row), current))
            return static_cast<int>(row) + 1;
    const auto& items = presets.presets();
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const auto& v = items[i].values;
        if (items[i].name != name || v.size() < 8)
            continue;
        const crovant::Setting stored{static_cast<float>(v[0]),
                                      static_cast<float>(v[1]),
                                      static_cast<float>(v[2]),
                                      static_cast<float>(v[3]),
                                      static_cast<float>(v[4]),
                                      static_cast<float>(v[5]),
                                      std::clamp(static_cast<int>(std::lround(v[6])), 0, 3),
                                      v[7] > 0.5};
        if (crovant::sameSetting(stored, current))
            return Bar::userIdFor(Bar::kUserBase, static_cast<int>(i));
    }
    return Bar::kManualId;
}

void CrovantAudioProcessorEditor::selectPresetForSlot()
{
    bar.selectMatching();
}

void CrovantAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    auto& p = crovantProcessor;

    // The learn chip follows the processor.
    const auto elapsed = juce::Time::currentTimeMillis() - p.learnedAtMs.load();
    const juce::String level = roundedLevel(p.refDb.load());
    LearnChipText t;
    t.listening = p.learnState.load() == 1;
    t.progress = p.readings().learnProgress.load();
    t.confirmText = t.listening || elapsed >= 3000 ? juce::String() : "SET TO " + level + " dB";
    t.idleText = p.refLearned.load() ? "YOUR LEVEL  " + level + " dB" : juce::String("LEARN YOUR LEVEL");
    const auto hook = tolvane::environment("TOLVANE_LEARN_STATE");
    if (hook == "busy")
    {
        t.listening = true;
        t.progress = 0.45f;
    }
    else if (hook == "set")
        t.confirmText = "SET TO -15 dB";
    else if (hook == "idle")
        t.idleText = "YOUR LEVEL  -15 dB";
    learnText = t;
    learnChip.setText(t.text());
    learnChip.setLit(t.lit());
    learnChip.setProgress(t.bar());

    const auto& shown = p.readings();
    const float gr = shown.gainReductionDb.load();
    const float in = shown.inputPeakDb.load();
    const auto key = computeStateKey();
    if (key != stateKey)
    {
        stateKey = key;
        lastGainReductionDb = gr;
        lastInputPeakDb = in;
        selectPresetForSlot();
        learnChip.repaint();
        plan.whole = true;
    }
    else if (std::abs(gr - lastGainReductionDb) > 0.2f || std::abs(in - lastInputPeakDb) > 0.5f)
    {
        lastGainReductionDb = gr;
        lastInputPeakDb = in;
        const auto area = kWindowArea.getIntersection(getLocalBounds());
        if (!area.isEmpty())
            plan.areas.push_back(area);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing

void CrovantAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::accent, 90.0f);

    drawSpaced(g, "COMPRESSOR", plainFont(8.5f), col::inkSoft, 180.0f, 92.0f, 1.9f);
    drawSpaced(g, "A / B", plainFont(8.0f), col::ink, 96.0f, 240.0f, 1.6f);
    drawSpaced(g, "RATIO", plainFont(8.0f), col::ink, 232.0f, 240.0f, 1.6f);
    drawSpaced(g, "MAKE-UP", plainFont(8.0f), col::ink, 316.0f, 240.0f, 1.0f);
    for (const auto& k : kKnobPlaces)
        drawSpaced(g, k.name, plainFont(9.0f), col::ink, k.nameX, k.nameY, 1.6f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::ink, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "A / B", plainFont(9.0f), col::ink, 237.0f, 642.0f, 2.0f);

    const auto maker = tolvane::fonts::serif(10.0f);
    const float y0 = 662.0f - 0.69f * maker.getHeight() - 20.0f;
    tolvane::light::drawHouseMark(g, {171.5f, y0, 17.0f, 17.0f});
    drawSpaced(g, "TOLVANE", maker, col::ink, 180.0f, 662.0f, 3.2f);
}

void CrovantAudioProcessorEditor::paintWindow(juce::Graphics& g)
{
    const auto& p = crovantProcessor;
    const int active = p.activeSlot.load() > 0 ? 1 : 0;
    const auto inUse = p.slots[static_cast<std::size_t>(active)].load();
    const auto other = p.slots[static_cast<std::size_t>(1 - active)].load();
    const float refDb = p.refDb.load();
    const float adaptive = p.readings().adaptiveMakeupDb.load();
    const auto staticMakeup = [refDb](const crovant::Setting& s)
    {
        if (!s.autoMakeup)
            return 0.0f;
        const auto r = static_cast<std::size_t>(juce::jlimit(0, 3, s.ratio));
        return refDb - crovant::staticCurve(refDb, crovant::thresholdDb(refDb, s.sustain), crovant::kRatioValues[r],
                                            crovant::kKneeDb[r]);
    };

    const juce::Rectangle<float> window(36.0f, 106.0f, 288.0f, 72.0f);
    g.setColour(juce::Colour(0xFFFDFDFB));
    g.fillRoundedRectangle(window, 4.0f);

    g.setColour(withAlphaByte(col::faint, 0x73));
    g.fillRect(137.0f, 111.0f, 1.0f, 58.0f);
    g.fillRect(58.0f, 150.0f, 238.0f, 1.0f);
    g.fillRect(217.0f, 111.0f, 1.0f, 58.0f);
    g.fillRect(58.0f, 130.0f, 238.0f, 1.0f);
    g.drawLine(58.0f, 169.0f, 296.0f, 111.0f, 0.8f);

    g.setColour(col::faint);
    g.setFont(plainFont(6.5f));
    g.drawText("-40", juce::Rectangle<float>(127.333f, 170.0f, 20.0f, 8.0f), juce::Justification::centred);
    g.drawText("-20", juce::Rectangle<float>(206.667f, 170.0f, 20.0f, 8.0f), juce::Justification::centred);
    g.drawText("IN", juce::Rectangle<float>(282.0f, 170.0f, 14.0f, 8.0f), juce::Justification::centredRight);
    g.drawText("OUT", juce::Rectangle<float>(38.0f, 110.0f, 20.0f, 8.0f), juce::Justification::centredLeft);
    g.drawText("-20", juce::Rectangle<float>(38.0f, 126.333f, 18.0f, 8.0f), juce::Justification::centredLeft);
    g.drawText("-40", juce::Rectangle<float>(38.0f, 145.667f, 18.0f, 8.0f), juce::Justification::centredLeft);

    // The other slot's curve, dashed; the curve in use, solid.
    {
        const juce::Path ghost = transferCurvePath(other, refDb, staticMakeup(other));
        juce::Path dashed;
        const float dashes[] = {3.0f, 3.0f};
        juce::PathStrokeType(1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke(dashed, ghost, dashes, 2);
        g.setColour(col::ghost);
        g.fillPath(dashed);
    }
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(57, 108, 240, 64);
        g.setColour(col::ink);
        g.strokePath(transferCurvePath(inUse, refDb, inUse.autoMakeup ? adaptive : 0.0f),
                     juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const bool bypassedNow = paramValue(Param::bypass) > 0.5f;
    const float gr = p.readings().gainReductionDb.load();
    const float in = p.readings().inputPeakDb.load();
    if (in > -60.0f && !bypassedNow)
    {
        const float out = in + gr + (inUse.autoMakeup ? adaptive : 0.0f) + (inUse.level - 0.5f) * 36.0f;
        g.setColour(col::accent);
        g.fillEllipse(graphX(in) - 3.0f, graphY(out) - 3.0f, 6.0f, 6.0f);
    }

    const juce::Rectangle<float> meter(302.0f, 111.0f, 14.0f, 58.0f);
    g.setColour(withAlphaByte(col::ink, 0x14));
    g.fillRoundedRectangle(meter, 2.0f);
    const float t = juce::jlimit(0.0f, 1.0f, gr / -24.0f);
    if (t > 0.0f && !bypassedNow)
    {
        g.setColour(withAlphaByte(col::accent, 0xD9));
        g.fillRoundedRectangle(meter.withHeight(58.0f * t), 2.0f);
    }
    g.setColour(withAlphaByte(col::ink, 0x80));
    g.drawRoundedRectangle(meter, 2.0f, 0.8f);

    g.setColour(col::inkSoft);
    g.setFont(plainFont(6.5f));
    const juce::String grText = bypassedNow || gr >= -0.05f ? juce::String("GR") : juce::String(gr, 1);
    g.drawText(grText, juce::Rectangle<float>(292.0f, 170.0f, 34.0f, 8.0f), juce::Justification::centred);

    g.setColour(col::ink);
    g.setFont(juce::Font(8.0f, juce::Font::bold));
    g.drawText(active == 0 ? "A" : "B", juce::Rectangle<float>(302.0f, 108.0f, 14.0f, 10.0f),
               juce::Justification::centred);

    g.setColour(withAlphaByte(col::ink, 0x99));
    g.drawRoundedRectangle(window, 4.0f, 0.9f);
}

void CrovantAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    paintWindow(g);

    g.setColour(col::inkSoft);
    g.setFont(plainFont(9.0f));
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& k = kKnobPlaces[i];
        g.drawText(readoutText(static_cast<int>(i), static_cast<float>(knobs[i].getValue())),
                   juce::Rectangle<float>(k.nameX - 26.0f, k.nameY + 3.0f, 52.0f, 11.0f), juce::Justification::centred);
    }

    const auto& midi = crovantProcessor.midi;
    g.setFont(plainFont(7.0f));
    for (int target = 0; target < 2; ++target)
    {
        const juce::Rectangle<float> line(target == 0 ? 83.0f : 197.0f, 543.0f, 80.0f, 10.0f);
        if (midi.learnTarget.load() == target + 1)
        {
            g.setColour(col::accent);
            g.drawText("LEARNING...", line, juce::Justification::centred);
            continue;
        }
        const auto description = crovantProcessor.mapDescription(target);
        if (description.isEmpty())
            continue;
        g.setColour(col::inkSoft);
        g.drawText("MIDI " + description, line, juce::Justification::centred);
    }

    tolvane::pedal::FaceChrome::FootLamp::drawRimmed(g, {123.0f, 564.0f}, paramValue(Param::bypass) <= 0.5f, col::ledOn,
                                                     col::ledOff);
    tolvane::pedal::FaceChrome::FootLamp::drawRimmed(g, {237.0f, 564.0f}, paramValue(Param::ab) > 0.5f, col::ledOn,
                                                     col::ledOff);
}

} // namespace crovant_ui
