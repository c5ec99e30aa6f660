#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/brollen/PluginProcessor.h"
#include "widgets/ThreeWayToggle.h"
#include "widgets/widgets.h"

#include <array>

/** Brollen's colours, 32-bit ARGB, fixed for the life of the program. */
namespace brollen::col
{
inline const juce::Colour brass1{0xffe8cf85};   // the update chip
inline const juce::Colour brass2{0xffc7a24a};   // the update chip
inline const juce::Colour brassMid{0xffcdb98a}; // foot legends, knob readouts, the update chip
inline const juce::Colour bone{0xffece4d3};     // title, version, the fermata's bar, the preset list's text
inline const juce::Colour label{0xffd9e3e8};    // captions, the maker's name, the toggles' unlit captions
inline const juce::Colour faint{0xff6f8896};    // the subtitle
inline const juce::Colour ice{0xffbfe3ec};      // the accent: fermata, glow, title rule, the toggles' key
inline const juce::Colour iceDeep{0xff7fb6c4};  // the toggles' key, below
inline const juce::Colour ledwhite{0xfff6eccb}; // the foot lamps
inline const juce::Colour navy1{0xff2a3850};    // enclosure coat, top
inline const juce::Colour navy2{0xff1b2738};
inline const juce::Colour navy3{0xff0d141f};    // enclosure coat, bottom
} // namespace brollen::col

namespace brollen_ui
{

/** The release, width and motion toggles: the shared three-position toggle in an ice tray. */
using ReleaseToggle = tolvane::widgets::ThreeWayToggle;

/** Dark ink on the ice keys and the presets button. */
inline const juce::Colour kKeyInk{0xff10131a};

/** The tray the three toggles are drawn in. */
tolvane::widgets::TrayPaint trayPaint();

/** A knob value as the readouts show it: a whole per cent. */
juce::String readout(double value);

/** The face of the pad: six knobs, the width, motion and release toggles, the freeze foot whose lamp breathes
    while the pad is frozen (with the glow of the printed fermata), and the presets menu's "kill dry" switch
    whose tag the preset bar shows while it is on. The shell adds the preset bar, the power lamp, the bypass
    foot, the lettering and the veil. Message thread only. */
class BrollenAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit BrollenAudioProcessorEditor(brollen::BrollenAudioProcessor& processor);
    ~BrollenAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The presets menu's extra item: "Kill dry", ticked while it is on; choosing it flips it. */
    tolvane::pedal::PresetMenuExtra killDryItem();

    /** What an idle tick repaints while the glow moves: the fermata's glow, and the freeze lamp's. */
    static const juce::Rectangle<int> kFermataGlowArea, kFreezeLampArea;

    brollen::BrollenAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    ReleaseToggle widthToggle, motionToggle, releaseToggle;
    tolvane::widgets::FootSwitch freezeFoot{"foot:freeze"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;

    /** The breathing level (0..1) of the fermata's glow and the freeze lamp. */
    float glowLevel = 0.0f;
    /** The kill-dry state the last tick saw (the box is laid out again when it changes). */
    bool killDryShown = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrollenAudioProcessorEditor)
};

} // namespace brollen_ui

namespace brollen
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::brollen_ui::BrollenAudioProcessorEditor;
} // namespace brollen
