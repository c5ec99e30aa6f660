#include "plugins/vornish/PluginEditor.h"

#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "framework/materials/Chips.h"
#include "framework/platform/Environment.h"
#include "framework/platform/ExternalOpen.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

namespace vornish_ui
{
using vornish::Param;
using vornish::VornishAudioProcessor;

namespace
{
/** Where the maker's share page lives, as the build was told (TOLVANE_SHARE_URL overrides it at run time). */
constexpr const char* kShareBase = TOLVANE_SHARE_PAGE_URL;
using tolvane::pedal::PresetBar;

juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::Font sans(float height)
{
    return juce::Font(height, juce::Font::plain);
}

/** Each knob's place on the face, its engraved name and where its readout goes (pedal units). */
struct KnobPlace
{
    const char* name;
    int left, top;
    float labelX, labelY;
    juce::Rectangle<float> readout;
};
const std::array<KnobPlace, 5> kKnobPlaces{{
    {"SWEETENER", 48, 210, 70.0f, 225.0f, {30.0f, 228.0f, 80.0f, 11.0f}},
    {"TRANSPARENCY", 158, 210, 180.0f, 225.0f, {140.0f, 228.0f, 80.0f, 11.0f}},
    {"SPONGINESS", 268, 210, 290.0f, 225.0f, {250.0f, 228.0f, 80.0f, 11.0f}},
    {"CREAMINESS", 93, 308, 115.0f, 323.0f, {75.0f, 326.0f, 80.0f, 11.0f}},
    {"CHEWINESS", 223, 308, 245.0f, 323.0f, {205.0f, 326.0f, 80.0f, 11.0f}},
}};

juce::ColourGradient bodyGradient()
{
    juce::ColourGradient body(col::steel1, 0.0f, 0.0f, col::steel3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kTallBodyHeight, false);
    body.addColour(0.38, col::steel2);
    body.addColour(0.78, tolvane::materials::darken(col::steel2, 0.08f));
    return body;
}

const juce::Rectangle<float> kBody{0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
constexpr float kBodyCorner = 22.0f;
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction

tolvane::pedal::FacePolicy VornishAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.enclosure = {10.0f, 60.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    p.enclosureRadius = kBodyCorner;
    p.bar = tolvane::pedal::BarGeometry::h820;
    return p; // no live area: the tick decides what moves
}

tolvane::pedal::PedalBrand VornishAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = {}; // the face letters its own title, without engraving
    b.accent = col::flame2;
    b.ink = col::ink;
    b.label = juce::Colour(0xffdfe4e9);
    b.updatePalette = {col::flame2, col::flame3, col::label};
    b.versionBaseline = 96.0f;
    b.veil = juce::Colour(0x2a000000);
    b.productId = "vornish";
    return b;
}

VornishAudioProcessorEditor::VornishAudioProcessorEditor(VornishAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), vornishProcessor(processor)
{
    const juce::Colour well(0xff23262a), wellText(0xffdfe4e9);
    look.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    look.setColour(juce::ComboBox::backgroundColourId, well);
    look.setColour(juce::ComboBox::textColourId, wellText);
    look.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3c4147));
    look.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xff9aa2aa));
    look.setColour(juce::PopupMenu::backgroundColourId, well);
    look.setColour(juce::PopupMenu::textColourId, wellText);
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, col::steel4);
    look.setColour(juce::TextButton::buttonColourId, well);
    look.setColour(juce::TextButton::textColourOffId, wellText);

    presetBox.setColour(juce::ComboBox::backgroundColourId, well);
    presetBox.setColour(juce::ComboBox::textColourId, wellText);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3c4147));
    presetBox.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xff9aa2aa));
    for (auto* b : {&prevButton, &nextButton, &presetsButton})
    {
        b->setColour(juce::TextButton::buttonColourId, well);
        b->setColour(juce::TextButton::textColourOffId, wellText);
    }
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::flame2);
    powerDot.setVisible(false); // the lamp sits above the foot switch, drawn with the pedal
    setLookAndFeel(&look);

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = {tolvane::widgets::TypedEntryStyle::Units::raw2dp, 52, col::steel1, col::ink, std::nullopt};
        knobAttachments[i] = bindKnob(knobs[i], vornish::kKnobs[i], {true, true});
        knobs[i].setLookAndFeel(&look);
    }

    // The older pedals' bar ("01" to "09" for the factory, "10" on for the player's own; nothing selected reads
    // "Manual"; turning a knob keeps the preset shown, only a typed value makes the sound "Manual"; stepping runs
    // over the factory programs from the processor's current one), with headings; the initial match is against
    // the factory rows only.
    auto rules = tolvane::pedal::olderPedalsBar(bar.policy());
    rules.headings = true;
    rules.matchUsers = false;
    bar.setPolicy(rules);
    bar.setApplyFactory([this](int row) { vornishProcessor.setCurrentProgram(row); });

    shareButton.setColour(juce::TextButton::buttonColourId, col::steel4);
    shareButton.setColour(juce::TextButton::textColourOffId, col::steel1);
    shareButton.onClick = [this] { openSharePage(); };
    addAndMakeVisible(shareButton);
    shareButton.setLookAndFeel(&chipLook);

    finishConstruction();
}

VornishAudioProcessorEditor::~VornishAudioProcessorEditor()
{
    // No child may outlive the looks it uses: they are members of this class.
    for (auto* c : getChildren())
        c->setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void VornishAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPlaces[i].left, kKnobPlaces[i].top, 64, 64);
    shareButton.setBounds(120, 630, 140, 26);
    bypassFoot.setBounds(167, 700, 46, 46);
}

tolvane::materials::Face VornishAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face;
    face.bounds = kBody;
    face.radius = kBodyCorner;
    face.body = bodyGradient();
    face.scaleInk = col::flame2;
    tolvane::materials::addFoot(face, *this, bypassFoot);
    // The face brushes its own steel: the chrome adds only the top light, the screws and the bevel.
    face.gloss = true;
    face.paintBody = false;
    face.screws = true;
    face.grain = false;
    face.vignette = false;
    face.bevel = true;
    return face;
}

// ---------------------------------------------------------------------------------------------------------------
// Presets and the share page

juce::String VornishAudioProcessorEditor::shareAddress()
{
    auto base = tolvane::environment("TOLVANE_SHARE_URL");
    if (base.isEmpty())
        base = kShareBase;
    return base + (base.containsChar('?') ? "&" : "?") + "p=vornish";
}

void VornishAudioProcessorEditor::openSharePage()
{
    const auto address = shareAddress();
    if (!tolvane::isAllowedExternalAddress(address))
    {
        std::cerr << "The Vornish: the share address is refused and not opened: " << address.toStdString() << "\n";
        return;
    }
    tolvane::openExternal(address);
}

// ---------------------------------------------------------------------------------------------------------------
// The tick

void VornishAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const bool off = bypassed();
    const float target =
        off ? 0.0f : vornishProcessor.readings().meterLevel.load(std::memory_order_relaxed) * 0.82f + 0.18f;
    tolvane::dsp::glide(meterShown, target, 0.35f);
    animTicks += 1.0f;

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const double v = knobs[i].getValue();
        if (v != lastKnobValues[i]) // a NaN always differs
        {
            lastKnobValues[i] = v;
            plan.whole = true;
        }
    }

    const bool lit = meterShown > 0.001f;
    const bool wasLit = meterWasLit;
    meterWasLit = lit;
    const int a = juce::roundToInt(std::clamp(0.45f * meterShown + 0.3f, 0.0f, 1.0f) * 255.0f);
    const int previousAlpha = lampAlpha;
    lampAlpha = a;

    const auto bounds = getLocalBounds();
    if (lit || wasLit)
        if (const auto area = kWindowArea.getIntersection(bounds); !area.isEmpty())
            plan.areas.push_back(area);
    if (!off && a != previousAlpha)
        if (const auto area = kLampArea.getIntersection(bounds); !area.isEmpty())
            plan.areas.push_back(area);
}

FlameInputs VornishAudioProcessorEditor::flameInputs() const
{
    const auto knob = [this](Param p)
    {
        const auto* value = tree.getRawParameterValue(tolvane::pedal::idText(p));
        return value != nullptr ? std::clamp(value->load(), 0.0f, 1.0f) : 0.5f;
    };
    FlameInputs in;
    in.level = meterShown;
    in.ticks = animTicks;
    in.sweetener = knob(Param::sweetener);
    in.transparency = knob(Param::transparency);
    in.sponginess = knob(Param::sponginess);
    in.creaminess = knob(Param::creaminess);
    in.chewiness = knob(Param::chewiness);
    return in;
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing: what does not move

void VornishAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    paintBody(g);
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());
    paintWindowAndJar(g);
    paintLettering(g);
}

void VornishAudioProcessorEditor::paintBody(juce::Graphics& g)
{
    juce::Path outline;
    outline.addRoundedRectangle(kBody, kBodyCorner);
    g.setGradientFill(bodyGradient());
    g.fillPath(outline);

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(outline);
    // Brushed grain: fine vertical lines of hashed brightness.
    for (std::uint32_t k = 0; k < 180; ++k)
    {
        const std::uint32_t h = k * 0x1c6ef362u;
        const float a = static_cast<float>((h >> 24) & 15u) * 0.007f + 0.012f;
        g.setColour(alpha(juce::Colours::white, juce::roundToInt(a * 255.0f)));
        const float x = 2.0f * static_cast<float>(k);
        g.drawLine(x, 0.0f, x, 750.0f, 1.0f);
    }
    g.setColour(alpha(juce::Colours::black, 0x10));
    for (int j = 0; j < 28; ++j)
    {
        const float x = 6.0f + 13.0f * static_cast<float>(j);
        g.drawLine(x, 0.0f, x, 750.0f, 0.7f);
    }
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, 180.0f, 330.0f,
                                           alpha(juce::Colours::black, 0x2e), 180.0f, 780.0f, true));
    g.fillRect(kBody);
    g.setColour(alpha(juce::Colours::white, 0x12));
    for (std::uint32_t j = 0; j < 14; ++j)
    {
        const std::uint32_t s = j * 0x9e3779b1u;
        const auto y = static_cast<float>((s >> 16) % 730u);
        const auto x1 = static_cast<float>((s >> 8) % 340u);
        const float x2 = x1 + 6.0f + static_cast<float>((s >> 3) % 26u);
        g.drawLine(x1, y, x2, (s & 1u) == 0 ? y - 1.5f : y + 1.5f, 0.8f);
    }
}

void VornishAudioProcessorEditor::paintWindowAndJar(juce::Graphics& g)
{
    g.setColour(alpha(juce::Colours::black, 0x33));
    g.fillRoundedRectangle(kWindow.expanded(3.0f), 14.0f);
    g.setGradientFill(juce::ColourGradient(col::steel1, 90.0f, 362.0f, col::steel4, 90.0f, 540.0f, false));
    g.fillRoundedRectangle(kWindow.expanded(1.5f), 13.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1b1a18), 180.0f, 369.0f, juce::Colour(0xff090908), 180.0f,
                                           533.0f, false));
    g.fillRoundedRectangle(kGlass, 8.0f);
    g.setColour(alpha(juce::Colours::black, 0x66));
    g.drawRoundedRectangle(kGlass, 8.0f, 2.0f);

    juce::Graphics::ScopedSaveState saved(g);
    juce::Path glass;
    glass.addRoundedRectangle(kGlass, 8.0f);
    g.reduceClipRegion(glass);

    g.setColour(alpha(juce::Colours::black, 0x66));
    g.fillEllipse(142.8f, 515.0f, 74.4f, 9.0f);
    g.setColour(juce::Colour(0xff8d9096));
    g.fillRoundedRectangle(148.8f, 511.0f, 62.4f, 9.0f, 3.0f);
    g.setColour(alpha(juce::Colours::black, 0x55));
    g.drawRoundedRectangle(148.8f, 511.0f, 62.4f, 9.0f, 3.0f, 1.0f);

    juce::ColourGradient jar(juce::Colour(0xff14361f), 150.0f, 447.0f, juce::Colour(0xff102a19), 210.0f, 447.0f, false);
    jar.addColour(0.26, juce::Colour(0xff4f8c47));
    jar.addColour(0.38, juce::Colour(0xff77b464));
    jar.addColour(0.66, juce::Colour(0xff2c5c31));
    g.setGradientFill(jar);
    g.fillRoundedRectangle(150.0f, 447.0f, 60.0f, 72.0f, 8.0f);
    g.fillEllipse(150.0f, 434.0f, 60.0f, 30.0f);
    g.setColour(alpha(juce::Colours::black, 0x44));
    g.drawLine(152.0f, 449.0f, 208.0f, 449.0f, 1.2f);

    const juce::Rectangle<float> tag(151.0f, 471.48f, 58.0f, 22.0f);
    g.setColour(juce::Colour(0x33f0e9d2));
    g.fillRect(tag);
    g.setColour(alpha(juce::Colours::black, 0x22));
    g.drawLine(151.0f, 471.48f, 209.0f, 471.48f, 0.8f);
    g.drawLine(151.0f, 493.48f, 209.0f, 493.48f, 0.8f);
    g.setColour(juce::Colour(0x55f4efdc));
    g.setFont(sans(7.0f).withExtraKerningFactor(0.3f));
    g.drawText("TOAN", tag, juce::Justification::centred, false);

    g.setColour(alpha(juce::Colours::white, 0x33));
    g.fillRoundedRectangle(162.0f, 452.0f, 4.0f, 60.0f, 2.0f);

    const juce::ColourGradient lid(juce::Colour(0xffe0c07a), 168.0f, 424.0f, juce::Colour(0xff8a6a2c), 192.0f, 440.0f,
                                   false);
    g.setGradientFill(lid);
    g.fillRoundedRectangle(169.0f, 422.0f, 22.0f, 16.0f, 3.0f);
    for (const float side : {1.0f, -1.0f})
    {
        const auto x = [side](float v) { return 180.0f + side * (v - 180.0f); };
        juce::Path nozzle;
        nozzle.startNewSubPath(x(171.0f), 426.0f);
        nozzle.lineTo(x(158.0f), 421.0f);
        nozzle.lineTo(x(158.0f), 428.0f);
        nozzle.lineTo(x(171.0f), 432.0f);
        nozzle.closeSubPath();
        g.setGradientFill(lid);
        g.fillPath(nozzle);
        g.setColour(alpha(juce::Colours::black, 0x44));
        g.strokePath(nozzle, juce::PathStrokeType(0.9f));
    }

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff9aa1a8), 176.0f, 434.0f, juce::Colour(0xff4a5158), 184.0f,
                                           434.0f, false));
    g.fillRoundedRectangle(177.0f, 414.0f, 6.0f, 12.0f, 2.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff9aa1a8), 171.0f, 408.0f, juce::Colour(0xff474e55), 189.0f,
                                           408.0f, false));
    g.fillRoundedRectangle(171.0f, 408.0f, 18.0f, 8.0f, 2.5f);
    g.setColour(juce::Colour(0xff17191b));
    g.fillRoundedRectangle(174.5f, 407.0f, 11.0f, 3.0f, 1.5f);
}

void VornishAudioProcessorEditor::paintLettering(juce::Graphics& g)
{
    const auto title = tolvane::fonts::serif(25.0f);
    drawSpaced(g, "VORNISH", title, col::ink, 180.0f, 84.0f, 2.2f);
    drawSpaced(g, "VORNISH", title, alpha(juce::Colours::white, 0x40), 180.5f, 85.0f, 2.2f);
    drawSpaced(g, "NOT A CLONE", sans(8.5f), col::faint, 180.0f, 112.0f, 1.8f);
    for (const auto& place : kKnobPlaces)
        drawSpaced(g, place.name, sans(9.0f), col::label, place.labelX, place.labelY, 1.6f);
    drawSpaced(g, "TOAN RESERVOIR", sans(7.5f), col::faint, 180.0f, 553.0f, 1.6f);
    drawSpaced(g, "BYPASS", sans(9.0f), col::label, 180.0f, 702.0f, 2.0f);
    tolvane::light::drawHouseMark(g, {138.0f, 716.0f, 15.0f, 15.0f});
    drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 728.0f, 3.2f);
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing: what moves

void VornishAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool off = bypassed();
    const auto frame = flameFrame(flameInputs());
    if (frame.visible)
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path glass;
        glass.addRoundedRectangle(kGlass, 8.0f);
        g.reduceClipRegion(glass);
        drawFlame(g, frame);
    }

    g.setFont(sans(9.0f));
    g.setColour(col::valueInk);
    for (std::size_t i = 0; i < knobs.size(); ++i)
        g.drawText(juce::String(juce::roundToInt(knobs[i].getValue() * 100.0)), kKnobPlaces[i].readout,
                   juce::Justification::centred, true);

    const juce::Rectangle<float> lamp(175.5f, 625.5f, 9.0f, 9.0f);
    if (off)
    {
        g.setColour(juce::Colour(0xff6d747b));
        g.fillEllipse(lamp);
        return;
    }
    const float a = std::clamp(0.45f * meterShown + 0.3f, 0.0f, 1.0f);
    g.setColour(alpha(col::flame2, juce::roundToInt(a * 255.0f)));
    g.fillEllipse(172.5f, 622.5f, 15.0f, 15.0f);
    g.setColour(col::ledwhite);
    g.fillEllipse(lamp);
}

} // namespace vornish_ui
