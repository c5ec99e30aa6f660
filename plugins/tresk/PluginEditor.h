#pragma once

#include "pedal/face/PedalFace.h"
#include "plugins/tresk/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <memory>
#include <vector>

/** Tresk's colours, 32-bit ARGB, fixed for the life of the program. */
namespace tresk_ui::col
{
inline const juce::Colour brass1{0xfff2dda6};   // the selected animal; highlight of the engraving
inline const juce::Colour brass2{0xffc9a35c};   // engraving lines, title hairlines, the knob scales
inline const juce::Colour brass3{0xff7a5a26};   // unselected dial dots
inline const juce::Colour bone{0xffece4d3};     // title and version
inline const juce::Colour label{0xffd6d8dc};    // control labels, the maker's word
inline const juce::Colour faint{0xff67707a};    // "SPACE" and unlit chip labels
inline const juce::Colour ledwhite{0xfff6eccb}; // the lamp and its glow
inline const juce::Colour body1{0xff232c36};    // enclosure gradient, start
inline const juce::Colour body2{0xff161d25};    // enclosure gradient, at 0.55
inline const juce::Colour body3{0xff0c1015};    // enclosure gradient, end
inline const juce::Colour brassMid{0xffcbb586}; // motto, "BYPASS", unselected dial names, readouts
} // namespace tresk_ui::col

namespace tresk_ui
{

using LookAndFeel = tolvane::widgets::SpriteKnobLook;
using FootSwitch = tolvane::widgets::FootSwitch;
using TypeableSlider = tolvane::widgets::TypeableSlider;
using SegSelector = tolvane::widgets::SegSelector;
using ChipToggle = tolvane::widgets::ChipToggle;

/** The chips' palette: brass keys, dark ink on a lit key, faint engraving. */
tolvane::materials::ChipPalette chipPalette();

/** A knob value as the readouts show it: value x 100 rounded to the nearest integer, ties to even. */
juce::String readout(double value);

/** The face of the animal-voice pedal: the animal knob inside its dial of names, three small knobs with
    readouts, the space selector, the REVERSE and HERD chips, the lamp, and the engraved boat that rocks while
    the pedal runs (the shell adds the preset bar, the bypass foot switch, the lettering and the veil).
    Message thread only. */
class TreskAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit TreskAudioProcessorEditor(tresk::TreskAudioProcessor& processor);
    ~TreskAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    /** The engraved scene: still waves and curls, and the boat moved by `bob` and turned by `tilt`. */
    void drawTreskEngraving(juce::Graphics& g, float bob, float tilt) const;

    tresk::TreskAudioProcessor& pedal;
    TypeableSlider animalKnob, characterKnob, sizeKnob, blendKnob;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> knobAttachments;
    SegSelector spaceSelector;
    ChipToggle reverseChip, herdChip;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> reverseAttachment, herdAttachment;
    float rockPhase = 0.0f;
    int lastAnimal = -1;
    std::array<double, 3> lastKnobValues{-1.0, -1.0, -1.0};
    int lastLampAlpha = -1;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TreskAudioProcessorEditor)
};

} // namespace tresk_ui

namespace tresk
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::tresk_ui::TreskAudioProcessorEditor;
} // namespace tresk
