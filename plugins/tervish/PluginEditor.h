#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/tervish/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <vector>

/** Tervish's colours, 32-bit ARGB, fixed for the life of the program. */
namespace tervish_ui::col
{
inline const juce::Colour brass1{0xffe2c99a};   // key tops, the lit lamp, the typing box, frozen dashes, ticks
inline const juce::Colour brass2{0xffc9a86b};   // the accent: echo bars, legends, the title rule
inline const juce::Colour brass3{0xff7a6136};   // key and lamp edges
inline const juce::Colour brassMid{0xffd4bf96}; // foot captions, knob readouts
inline const juce::Colour chipInk{0xffcdb98a};  // unlit chip labels
inline const juce::Colour bone{0xffece4d3};     // title, version, the dry bar, the preset list's text
inline const juce::Colour faint{0xff847b68};
inline const juce::Colour ledwhite{0xfffbf1cf}; // the foot lamps
inline const juce::Colour body1{0xff3b352a};    // enclosure gradient, top
inline const juce::Colour body2{0xff2a251c};    // enclosure gradient, at 0.55
inline const juce::Colour body3{0xff151109};    // enclosure gradient, bottom
inline const juce::Colour label{0xffd9d4cc};    // knob captions, the step buttons, the maker's word
} // namespace tervish_ui::col

namespace tervish_ui
{

/** The hold and swell-time toggles: the shared three-position toggle. */
using HoldToggle = tolvane::widgets::ThreeWayToggle;

/** Dark ink on a lit brass key. */
inline const juce::Colour kKeyInk{0xff1d1409};

/** The chips' palette: brass keys, dark ink on the lit key, chip ink on the others. */
tolvane::materials::ChipPalette chipPalette();

/** A knob value as the readouts show it: value x 100 rounded to the nearest integer, ties to even. */
juce::String readout(double value);

/** The time readout: the division's label while synced, else the value out of 100. */
juce::String timeReadout(float timeValue, bool synced);

/** One echo bar of the display, pedal units: left edge, width, height over the base line (y 166), alpha and
    the four points of its ragged top (y). */
struct EchoBar
{
    float x, width, height, alpha;
    std::array<float, 4> tops;
};

/** One dot of the trail after the last bar. */
struct TrailDot
{
    float x, y, size, alpha;
};

/** What the echo display draws for a "repeats" and "age" value and the freeze state: up to twelve bars that
    shrink with the decay, then a trail of dots from `trailStart` (negative when the bars fill the display).
    The jitter is seeded afresh on every call, so the same settings give the same picture. */
struct EchoPicture
{
    std::vector<EchoBar> bars;
    std::vector<TrailDot> trail;
    float trailStart = -1.0f;

    static EchoPicture of(float repeats, float age, bool frozen);
};

/** The face of the tape echo: six knobs, the SYNC chip, the hold and swell-time toggles, the freeze foot and the
    echo display whose bars follow the repeats and the wear, with a glow that scans along its base line while
    the pedal runs (the shell adds the preset bar, the power lamp, the bypass foot, the lettering and the veil).
    The timer dims what has no effect in the current settings. Message thread only. */
class TervishAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit TervishAudioProcessorEditor(tervish::TervishAudioProcessor& processor);
    ~TervishAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The strip the idle tick repaints (the scan glow), face pixels. */
    static inline const juce::Rectangle<int> kScanStrip{84, 216, 212, 20};

    tervish::TervishAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    HoldToggle holdToggle, swellToggle;
    tolvane::widgets::ChipToggle syncChip;
    tolvane::widgets::FootSwitch freezeFoot{"foot:freeze"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment, freezeAttachment;

    /** The animation's phase, 0 to below 1: the scan glow's place. */
    float scanPhase = 0.0f;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TervishAudioProcessorEditor)
};

} // namespace tervish_ui

namespace tervish
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::tervish_ui::TervishAudioProcessorEditor;
} // namespace tervish
