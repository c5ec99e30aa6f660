#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/walbine/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Walbine's colours, 32-bit ARGB, fixed for the life of the program. */
namespace walbine_ui::col
{
inline const juce::Colour orch1{0xffefc0ef};    // key tops, lamp centres, the typing box
inline const juce::Colour orch2{0xffcf5bd6};    // the accent: rules, captions, the breathing ring, the FLOOD lamp
inline const juce::Colour orch3{0xff7a2f86};    // key and lamp edges
inline const juce::Colour orchMid{0xffd99ee0};  // subtitle, foot captions, knob readouts, status word
inline const juce::Colour bone{0xffece4d3};     // title, version, the preset list's text
inline const juce::Colour label{0xffd9d4cc};    // knob captions, the step buttons, the maker's word
inline const juce::Colour ledwhite{0xfff6eccb}; // the BYPASS lamp
inline const juce::Colour body1{0xff2d2438};    // enclosure gradient, top
inline const juce::Colour body2{0xff201a29};    // enclosure gradient, at 0.55
inline const juce::Colour body3{0xff100c16};    // enclosure gradient, bottom
} // namespace walbine_ui::col

namespace walbine_ui
{

/** The power lamp: dark violet while bypassed, orchid with a halo while the chorus runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::violet(
    {{0.0f, col::orch1}, {0.7f, col::orch2}, {1.0f, col::orch3}}, juce::Colour(0x59cf5bd6));

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light orchid. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::orch1, juce::Colour(0xff140a20), std::nullopt};

/** The chip rows (voices, character, shape) in the orchid colours. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::ember(
    col::orch1, col::orch2, col::orch3, juce::Colour(0xff140a20), col::orchMid.withAlpha((juce::uint8)0xd9));

/** The top-left corners of the six 64 x 64 knobs, pedal units, in `kParamIDs` order. */
inline constexpr std::array<std::array<int, 2>, 6> kKnobPos{
    {{35, 358}, {148, 358}, {261, 358}, {35, 460}, {148, 460}, {261, 460}}};

/** The readout under knob `index` at `value`: the breath knob as "OFF" or a signed number out of 100 from its
    centre, every other knob as a whole number out of 100; halves go to the even number, as on the other faces
    (0.125 reads "12"). */
juce::String readout(int index, float value);

/** The breathing display's band of a breathing factor (clamped to 0..1): 0 below 0.35, 1 up to 0.6, 2 above. */
int breathBand(float value) noexcept;

/** The face of the breathing chorus: six knobs, three chip rows (voices, character, shape), the flood foot and
    the breathing display with its ring, ripples and voice dots on a drawn pedal (the shell adds the preset bar,
    the power lamp, the bypass foot, the lettering and the veil). The timer smooths the readings the processor
    publishes and repaints only the display and the flood lamp while nothing else moves. Message thread only. */
class WalbineAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit WalbineAudioProcessorEditor(walbine::WalbineAudioProcessor& processor);
    ~WalbineAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The breathing display's area and the flood lamp's, face pixels. */
    static inline const juce::Rectangle<int> kDisplayArea{99, 161, 182, 192};
    static inline const juce::Rectangle<int> kFloodLampArea{237, 614, 20, 20};

    walbine::WalbineAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::unique_ptr<tolvane::widgets::SegChip> voicesChips, characterChips, shapeChips;
    tolvane::widgets::FootSwitch floodFoot{"foot"};

    bool wasMono = false;

    // The display state the timer keeps and the drawing reads.
    float shownBreath = 1.0f, shownCentre = 0.0f, lfoPhase = 0.0f, floodGlow = 0.0f, shownFlood = 0.0f,
          shownBloom = 0.0f, ripplePhase = 0.0f, sparkPhase = 0.0f;
    // What the display and the flood lamp showed when they were last repainted.
    float paintedBreath = -1.0f, paintedCentre = -1.0f, paintedBloom = -1.0f, paintedRipple = -1.0f,
          paintedSpark = -1.0f, paintedGlow = 1.0f;
    bool paintedFloodOn = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    /** The processor's readings and the switches, smoothed into the display state. */
    void followDisplay(bool off);
    /** Whether the breathing display shows something other than what it painted last. */
    bool displayOutOfDate(bool off) const;
    void recordPaintedDisplay();
    bool monoOutput() const;

    void paintBreathingDisplay(juce::Graphics& g, bool off) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WalbineAudioProcessorEditor)
};

} // namespace walbine_ui

namespace walbine
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::walbine_ui::WalbineAudioProcessorEditor;
} // namespace walbine
