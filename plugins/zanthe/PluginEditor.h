#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/zanthe/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Zanthe's colours, 32-bit ARGB, fixed for the life of the program. */
namespace zanthe::col
{
inline const juce::Colour graph1{0xff233a42};   // enclosure gradient, top-left
inline const juce::Colour graph2{0xff18272d};   // enclosure gradient, at 0.52
inline const juce::Colour graph3{0xff0e171b};   // enclosure gradient, bottom-right
inline const juce::Colour bone{0xffece4d3};     // title, version, the bone rings
inline const juce::Colour label{0xffd5dde0};    // engraved labels, the maker's word
inline const juce::Colour cyanMid{0xff63c4d2};  // subtitle, foot names, readouts, chip text
inline const juce::Colour cyan1{0xff8fd9e4};    // the display's centre line, the lit chip's top
inline const juce::Colour cyan2{0xff34b3c4};    // the accent: scales, title rule, the cyan rings, chips
inline const juce::Colour cyan3{0xff1d6b78};    // the lit chip's bottom
inline const juce::Colour ledwhite{0xfff6eccb}; // lit foot lamps
} // namespace zanthe::col

namespace zanthe_ui
{
namespace col = zanthe::col;

/** The power lamp: slate while bypassed, cyan with a halo while the delay runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot{
    {{0.0f, juce::Colour(0xffaee0e8)}, {0.7f, col::cyan2}, {1.0f, col::cyan3}},
    juce::Colour(0xff445560),
    juce::Colour(0xff181d22),
    juce::Colour(0x5934b3c4),
    juce::Colour(0xff37424a)};

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light cyan. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::cyan1, juce::Colour(0xff10131a), std::nullopt};

/** The chip rows (mode, pace, octave) in the cyan colours. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::ember(
    col::cyan1, col::cyan2, col::cyan3, juce::Colour(0xff10131a), col::cyanMid.withAlpha((juce::uint8)0xd9));

/** The top-left corners of the six 64 x 64 knobs, pedal units, in knob order. */
inline constexpr std::array<std::array<int, 2>, 6> kKnobPos{
    {{35, 298}, {148, 298}, {261, 298}, {35, 414}, {148, 414}, {261, 414}}};

/** The readout under knob `index` at `value`: the time as a division with "sync" on, the ratio as its step,
    every other knob as a whole number out of 100. */
juce::String readout(int index, float value, bool synced);

/** How much each control that can go unused shows, from the mode index and the undertow. */
struct Dimming
{
    float ratio = 1.0f, undertow = 1.0f, octave = 1.0f; ///< the ratio (and pace), undertow and octave factors

    static Dimming of(int mode, bool quiet) noexcept;
};

/** The face of the two-voice delay: six knobs, three chip rows (mode, pace, octave), the sync foot and the
    display of the two voices as ring groups pulsing in opposite phase (the shell adds the preset bar, the
    power lamp, the bypass foot, the lettering and the veil). Controls the mode leaves without effect are
    dimmed. Message thread only. */
class ZantheAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit ZantheAudioProcessorEditor(zanthe::ZantheAudioProcessor& processor);
    ~ZantheAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The display's area, face pixels: what an idle tick repaints. */
    static inline const juce::Rectangle<int> kDisplayArea{110, 172, 142, 80};

    /** The dimming the parameters call for now. */
    Dimming dimming() const;

    zanthe::ZantheAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::unique_ptr<tolvane::widgets::SegChip> modeChips, paceChips, octaveChips;
    tolvane::widgets::FootSwitch syncFoot{"foot"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;

    /** The display's pulse, 0..1, advanced by each tick while the pedal runs. */
    float phase = 0.0f;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    void paintDisplay(juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZantheAudioProcessorEditor)
};

} // namespace zanthe_ui

namespace zanthe
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::zanthe_ui::ZantheAudioProcessorEditor;
} // namespace zanthe
