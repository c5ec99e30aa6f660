#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/gaudril/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>

/** Gaudril's colours, 32-bit ARGB, fixed for the life of the program. */
namespace gaudril::col
{
inline const juce::Colour brass1{0xffe8cf85};   // lit keys, the typing box
inline const juce::Colour brass2{0xffc7a24a};   // legends, the presets button, the chip
inline const juce::Colour brass3{0xff9a7528};   // key edges
inline const juce::Colour bone{0xffece4d3};     // title, version, the preset list's text
inline const juce::Colour label{0xffd9d3c4};    // knob captions, the step buttons
inline const juce::Colour faint{0xff8a6f60};
inline const juce::Colour ember{0xffc56b4a};    // the accent: scale arcs, the emblem
inline const juce::Colour emberHi{0xffe08a66};
inline const juce::Colour emberLo{0xff8f4730};
inline const juce::Colour ledwhite{0xfff6eccb}; // the foot lamps
inline const juce::Colour ash1{0xff3a2f2a};     // enclosure gradient, top
inline const juce::Colour ash2{0xff27201c};
inline const juce::Colour ash3{0xff140f0d};     // enclosure gradient, bottom
inline const juce::Colour dialA{0xff4a3a32};
inline const juce::Colour dialB{0xff2a201c};
inline const juce::Colour brassMid{0xffcdb98a}; // readouts, the update chip's text
} // namespace gaudril::col

namespace gaudril
{

/** The touch, void and hold switches: the shared three-position toggle. */
using TouchSwitch = tolvane::widgets::ThreeWayToggle;

/** Dark ink on a lit brass key. */
inline const juce::Colour kKeyInk{0xff1a100c};

/** A knob value as the readouts show it: value x 100 rounded to the nearest integer, ties to even. */
juce::String readout(double value);

/** The emblem's frame: its own units (y up, the axis at 0) to pedal units. */
juce::AffineTransform emblemTransform();
/** One of the emblem's two decay curves in pedal units; the mirrored one has every y of the emblem negated. */
juce::Path emblemCurve(bool mirrored);

/** The face of the reverb: six knobs, the touch, void and hold switches, the freeze foot, the decay emblem,
    and the presets menu's "kill dry" switch whose tag the preset bar shows while it is on (the shell adds the
    preset bar, the power lamp, the bypass foot, the lettering and the veil). The timer dims what has no effect
    while frozen. Message thread only. */
class GaudrilAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit GaudrilAudioProcessorEditor(GaudrilAudioProcessor& processor);
    ~GaudrilAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The presets menu's extra item: "Kill dry", ticked while it is on; choosing it flips it. */
    tolvane::pedal::PresetMenuExtra killDryItem();

    GaudrilAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    TouchSwitch touchSwitch, voidSwitch, holdSwitch;
    tolvane::widgets::FootSwitch freezeFoot{"foot:freeze"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;

    /** The kill-dry state the last tick saw (the box is laid out again when it changes). */
    bool killDryTagShown = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GaudrilAudioProcessorEditor)
};

} // namespace gaudril

namespace gaudril
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::gaudril::GaudrilAudioProcessorEditor;
} // namespace gaudril
