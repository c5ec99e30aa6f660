#include "plugins/morvask/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace morvask_ui
{
namespace
{
using morvask::Param;

/** The knob columns' centres and the two rows' tops (pedal units). */
constexpr std::array<float, 3> kColumnX{67.0f, 180.0f, 293.0f};
constexpr std::array<float, 2> kRowY{326.0f, 442.0f};
constexpr std::size_t kIntervalKnob = 0, kSpreadKnob = 4;

juce::Font plain(float height)
{
    return juce::Font(height, juce::Font::plain);
}

using tolvane::pedal::alphaOf;
using tolvane::pedal::fadeTo;
} // namespace

float waveOffset(float ratio) noexcept
{
    if (!(ratio >= 0.5f)) // below an octave down, or not a number
        return 39.2f;
    return 8.0f - 31.2f * std::log2(std::min(2.0f, ratio));
}

juce::String readout(morvask::Param knob, float value)
{
    if (!std::isfinite(value))
        value = 0.0f;
    if (knob == Param::interval)
        return morvask::intervalName(static_cast<int>(std::lround(value)));
    if (knob == Param::detune)
    {
        const long n = std::lround(value);
        return (n > 0 ? "+" : "") + juce::String(n) + juce::String::fromUTF8("\xc2\xa2");
    }
    return juce::String(static_cast<long>(std::nearbyint(100.0f * value)));
}

juce::String indexTag(int id)
{
    if (id >= 1 && id <= 15)
        return juce::String(id).paddedLeft('0', 2);
    using Bar = tolvane::pedal::PresetBar;
    if (const auto position = Bar::userPositionFor(Bar::kLegacyUserBase, id); position >= 0)
        return juce::String(position + 16);
    return "--";
}

void dressFaceLook(LookAndFeel& look)
{
    const juce::Colour well(0xff17140c);
    look.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    look.setColour(juce::ComboBox::backgroundColourId, well);
    look.setColour(juce::ComboBox::textColourId, col::label);
    look.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2e2a1e));
    look.setColour(juce::ComboBox::arrowColourId, col::faint);
    look.setColour(juce::PopupMenu::backgroundColourId, well);
    look.setColour(juce::PopupMenu::textColourId, col::label);
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, col::amber3);
    look.setColour(juce::TextButton::buttonColourId, well);
    look.setColour(juce::TextButton::textColourOffId, col::label);
}

ThirdLamps thirdLamps(float interval, bool isUnison) noexcept
{
    if (isUnison || !std::isfinite(interval))
        return {};
    const long n = std::labs(std::lround(interval));
    return {n == 3 || n == 8, n == 4 || n == 9};
}

//==============================================================================
tolvane::pedal::FacePolicy MorvaskAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.timerMs = 41;
    p.bar = tolvane::pedal::BarGeometry::h820;
    // The mix law changed: the presets move to a v2 file, made once from the older one with the mix halved.
    // Both files hold the knobs as shares of their ranges (the interval 7 as 0.7916667). Each preset also
    // carries its key, stored between the knobs and the choices: kept and written back, never applied nor
    // compared; a preset the player saves starts with key 0.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        config.v2From = morvask::MorvaskAudioProcessor::mixLaw();
        config.v2AbsentMix = 0.0;
        for (auto& field : config.fields)
            field.normalised = field.kind == tolvane::pedal::PresetField::f32;
        tolvane::pedal::PresetField key;
        key.attr = "key";
        key.kind = tolvane::pedal::PresetField::i32;
        key.fallback = 0.0;
        key.minimum = -1000.0;
        key.maximum = 1000.0;
        key.carried = true;
        const auto voice = std::find_if(config.fields.begin(), config.fields.end(),
                                        [](const auto& f)
                                        { return f.attr == juce::Identifier(tolvane::pedal::idText(Param::voice)); });
        config.fields.insert(voice, key);
    };
    return p;
}

tolvane::pedal::PedalBrand MorvaskAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "MORVASK";
    b.accent = col::amber2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::amber2, col::amber1, col::amberMid};
    b.letteringSpacing = 3.0f;
    b.veil = juce::Colour(0x73140f08);
    return b;
}

MorvaskAudioProcessorEditor::MorvaskAudioProcessorEditor(morvask::MorvaskAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), proc(processor)
{
    powerDot.setVisible(false); // the lamp over the foot is drawn with the pedal

    // One look for the knobs and the face itself (its menus and dialogs).
    dressFaceLook(knobLook);
    setLookAndFeel(&knobLook);

    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff17140c));
    presetBox.setColour(juce::ComboBox::textColourId, col::label);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2e2a1e));
    presetBox.setColour(juce::ComboBox::arrowColourId, col::faint);
    for (auto* b : {&prevButton, &nextButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff17140c));
        b->setColour(juce::TextButton::textColourOffId, col::label);
    }
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::amber2);
    presetBarLook.indexText = [](juce::ComboBox& box) { return indexTag(box.getSelectedId()); };

    // The older pedals' bar without headings; steps count from a selected factory preset and any parameter
    // change looks for the preset again.
    auto rules = tolvane::pedal::olderPedalsBar(bar.policy());
    rules.headings = false;
    rules.steps = tolvane::pedal::PresetBarPolicy::Steps::factoryFromSelection;
    rules.rematchOnChange = true;
    bar.setPolicy(rules);
    bar.setApplyFactory([this](int row) { proc.setCurrentProgram(row); });

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], morvask::kKnobs[i], {true, true});
    }
    for (const char* item : {"1", "2", "UNI"})
        voiceChips.items.add(item);
    for (const char* item : {"ABOVE", "BOTH", "BELOW"})
        dirChips.items.add(item);
    bindSelector(voiceChips, Param::voice);
    bindSelector(dirChips, Param::dir);

    monoOut = monoOutput();
    lastWaveOffset = waveOffset(proc.readings().ratio.load(std::memory_order_relaxed));
    finishConstruction();
}

MorvaskAudioProcessorEditor::~MorvaskAudioProcessorEditor()
{
    // The face's look goes with the shell: nothing may still use it then, an open presets menu included.
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel(nullptr);
}

bool MorvaskAudioProcessorEditor::unison() const
{
    return pedalProcessor.parameter(Param::voice) != nullptr && parameterIndex(Param::voice) == 2;
}

bool MorvaskAudioProcessorEditor::monoOutput() const
{
    return proc.getTotalNumOutputChannels() < 2;
}

void MorvaskAudioProcessorEditor::layoutControls()
{
    voiceChips.setBounds(52, 274, 276, 24);
    dirChips.setBounds(52, 314, 276, 24);
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(45 + 113 * static_cast<int>(i % 3), 386 + 116 * static_cast<int>(i / 3), 64, 64);
    bypassFoot.setBounds(167, 637, 46, 46);
}

std::uint64_t MorvaskAudioProcessorEditor::dimmedMask() const
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i].getAlpha() < 0.99f)
            mask |= std::uint64_t{1} << i;
    return mask;
}

void MorvaskAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    fadeTo(knobs[kIntervalKnob], unison() ? kDimmed : 1.0f);
    const bool mono = monoOutput();
    fadeTo(knobs[kSpreadKnob], mono ? kDimmed : 1.0f);
    // The enclosure draws each knob's well at its opacity, so the cached layer follows the mask.
    if (const auto mask = dimmedMask(); mask != dimMask)
    {
        dimMask = mask;
        dropStaticCache();
        plan.whole = true;
    }
    if (mono != monoOut)
    {
        monoOut = mono;
        plan.whole = true;
    }

    followSelectors();

    const bool running = !bypassed();
    if (running)
    {
        wavePhase += 0.012f;
        if (wavePhase > 1.0f)
            wavePhase -= 1.0f;
    }
    const float o = waveOffset(proc.readings().ratio.load(std::memory_order_relaxed));
    if (plan.whole)
    {
        lastWaveOffset = o;
        return;
    }
    if (running || std::abs(o - lastWaveOffset) > 0.01f)
    {
        if (const auto r = kWaveArea.getIntersection(getLocalBounds()); !r.isEmpty())
            plan.areas.push_back(r);
        lastWaveOffset = o;
    }
}

//==============================================================================
// Drawing

tolvane::materials::Face MorvaskAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face;
    juce::ColourGradient coat(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    coat.addColour(0.55, col::body2);
    face.body = coat;
    face.scaleInk = col::amber2;
    for (const auto& knob : knobs)
        face.knobs.push_back(knobWell(knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    return face;
}

void MorvaskAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    // The rule under the title, fading outwards from the centre.
    g.setGradientFill(juce::ColourGradient(col::amber2.withAlpha((juce::uint8)0), 76.0f, 77.0f, col::amber2, 180.0f,
                                           77.0f, false));
    g.fillRect(juce::Rectangle<float>(76.0f, 77.0f, 104.0f, 1.4f));
    g.setGradientFill(juce::ColourGradient(col::amber2, 180.0f, 77.0f, col::amber2.withAlpha((juce::uint8)0), 284.0f,
                                           77.0f, false));
    g.fillRect(juce::Rectangle<float>(180.0f, 77.0f, 104.0f, 1.4f));

    drawSpaced(g, "HARMONISER", plain(8.5f), col::amberMid, 180.0f, 92.0f, 1.9f);
    drawSpaced(g, "VOICE", plain(8.0f), col::label, 180.0f, 210.0f, 1.6f);
    drawSpaced(g, "DIR", plain(8.0f), col::label, 180.0f, 250.0f, 1.6f);
    drawSpaced(g, "BYPASS", plain(9.0f), col::amberMid, 180.0f, 642.0f, 2.0f);

    // The maker's mark beside its name, the name centred right of the middle.
    tolvane::light::drawHouseMark(g, {138.0f, 650.0f, 16.0f, 16.0f});
    drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 662.0f, 3.2f);
}

void MorvaskAudioProcessorEditor::drawWave(juce::Graphics& g, float offset, juce::Colour colour, float alpha) const
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const float y0 = 150.0f + offset;
    juce::Path wave;
    wave.startNewSubPath(84.0f, y0 - 10.0f * std::sin(twoPi * wavePhase));
    for (int i = 1; i <= 128; ++i)
    {
        const float t = static_cast<float>(i) / 128.0f;
        wave.lineTo(84.0f + 192.0f * t, y0 - 10.0f * std::sin(2.5f * twoPi * t + twoPi * wavePhase));
    }
    g.setColour(alphaOf(colour, alpha));
    g.strokePath(wave, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void MorvaskAudioProcessorEditor::drawLamp(juce::Graphics& g, float x, bool lit, const char* caption, float factor) const
{
    if (lit)
        tolvane::light::ledBloomA(g, x, 296.0f, 16.5f, alphaOf(col::amber2, factor), 0.85f * factor);
    g.setColour(alphaOf(lit ? col::amber2 : col::lensOff, factor));
    g.fillEllipse(x - 4.5f, 291.5f, 9.0f, 9.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(x - 4.5f, 291.5f, 9.0f, 9.0f, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(x - 3.42f, 292.58f, 3.06f, 3.06f);
    tolvane::light::drawSpaced(g, caption, plain(8.0f), alphaOf(lit ? col::amberMid : col::faint, factor), x, 314.0f,
                               1.6f);
}

void MorvaskAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    drawWave(g, kReferenceOffset, col::bone, 0.85f);
    drawWave(g, waveOffset(proc.readings().ratio.load(std::memory_order_relaxed)), col::amber2, 0.95f);

    const bool isUnison = unison();
    const float intervalFactor = isUnison ? kDimmed : 1.0f;
    const float spreadFactor = monoOutput() ? kDimmed : 1.0f;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const float factor = i == kIntervalKnob ? intervalFactor : (i == kSpreadKnob ? spreadFactor : 1.0f);
        const float x = kColumnX[i % 3];
        const float y = kRowY[i / 3];
        drawSpaced(g, kParamLabels[i], plain(9.0f), alphaOf(col::label, factor), x, y + 75.0f, 1.6f);
        g.setFont(plain(9.0f));
        g.setColour(alphaOf(col::amberMid, factor));
        g.drawText(readout(morvask::kKnobs[i], paramValue(morvask::kKnobs[i])),
                   juce::Rectangle<float>(x - 26.0f, y + 78.0f, 52.0f, 11.0f), juce::Justification::centred, true);
    }

    const auto lamps = thirdLamps(paramValue(Param::interval), isUnison);
    drawLamp(g, 138.0f, lamps.minor, "MINOR", intervalFactor);
    drawLamp(g, 222.0f, lamps.major, "MAJOR", intervalFactor);

    // The bypass lamp.
    const bool on = !bypassed();
    if (on)
        tolvane::light::ledBloomA(g, 180.0f, 564.0f, 16.5f, col::ledwhite, 0.85f);
    g.setColour(on ? col::ledwhite : col::lensOff);
    g.fillEllipse(175.5f, 559.5f, 9.0f, 9.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(175.5f, 559.5f, 9.0f, 9.0f, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(176.58f, 560.58f, 3.06f, 3.06f);
}

} // namespace morvask_ui
