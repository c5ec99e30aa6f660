#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/morvask/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Morvask's colours, 32-bit ARGB, fixed for the life of the program. */
namespace morvask_ui::col
{
inline const juce::Colour amber1{0xfff7c56e};   // typing box, top of a selected segment
inline const juce::Colour amber2{0xfff0a830};   // the voice wave, lit lamps, the title rule, the accent
inline const juce::Colour amber3{0xff9a6314};   // bottom of a selected segment
inline const juce::Colour bone{0xffece4d3};     // title, version, the reference wave
inline const juce::Colour label{0xffd9d4cc};    // knob captions, VOICE and DIR, the maker's name
inline const juce::Colour faint{0xff6a6a70};    // unlit lamp captions, unselected segments
inline const juce::Colour ledwhite{0xfff6eccb}; // the bypass lamp
inline const juce::Colour body1{0xff2c2618};
inline const juce::Colour body2{0xff1e1b10};
inline const juce::Colour body3{0xff141209};
inline const juce::Colour amberMid{0xffe0b877}; // read-outs, subtitle, BYPASS, lit lamp captions
inline const juce::Colour ink{0xff140f06};      // typed text, lit segment labels
inline const juce::Colour lensOff{0xff34302a};  // an unlit lamp
} // namespace morvask_ui::col

namespace morvask_ui
{
using morvask::kIntervalNames;
using morvask::kParamLabels;

/** The face's widgets: the shell's, in this face's dress. */
using SegSelector = tolvane::widgets::SegSelector;
using TypeableSlider = tolvane::widgets::TypeableSlider;
using FootSwitch = tolvane::widgets::FootSwitch;
/** The face's look, which turns the knobs and dresses the presets menu and list in the face's dark amber: the
    shell's knob look (`knobLook`) given this face's colours. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;
/** Gives `look` the face's colours: no outline round a knob's text, the list, menus and buttons dark amber. */
void dressFaceLook(LookAndFeel& look);

/** The selectors' dark ember tray in the amber colours, its lit lamp shaded from the centre to the right end;
    a click on the lit segment still repaints. */
inline const tolvane::widgets::TrayPaint kTray = []
{
    auto tray = tolvane::widgets::TrayPaint::ember(col::amber1, col::amber2, col::amber3, col::ink, col::faint);
    tray.linearLamp = true;
    return tray;
}();
inline constexpr tolvane::widgets::ChipRowBehaviour kSelectorBehaviour{true, 0, true};

/** The knobs' typing box: the value in the parameter's own units, two decimals, dark ink on light amber. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::raw2dp, 52,
                                                           col::amber1, col::ink, std::nullopt};

/** What an idle tick repaints while the pedal runs: the pitch display (face pixels). */
inline const juce::Rectangle<int> kWaveArea{90, 172, 200, 92};

constexpr float kDimmed = 0.35f;

/** The height at which the voice wave runs (pedal units below the display's centre line) for voice 0's ratio:
    6 above the reference at unison, 31.2 higher per octave up, held at an octave either way. */
float waveOffset(float ratio) noexcept;
/** The reference wave's offset. */
constexpr float kReferenceOffset = 14.0f;

/** The texts under a knob: an interval's name, a detune in whole cents ("+12¢", "0¢", "-7¢"), else per cent. */
juce::String readout(morvask::Param knob, float value);

/** The preset box's index tag: "01".."15" for the factory, "16" on for the player's own (100 + i), else "--". */
juce::String indexTag(int id);

/** Which of the third lamps an interval lights: MINOR for a minor third or sixth either way, MAJOR for a
    major one; neither in unison mode. */
struct ThirdLamps
{
    bool minor = false, major = false;
};
ThirdLamps thirdLamps(float interval, bool unison) noexcept;

/** The harmonizer's face: six knobs, the voice and direction selectors, the bypass foot, a pitch display of two
    scrolling waves (the fixed reference and the first voice, lifted with its pitch) and the MINOR and MAJOR
    lamps; the shell adds the older pedals' preset bar, the lettering and the veil.

    Dimming: in "Uni" the interval knob, its texts and the lamps; on a mono output the spread knob and its
    texts. User presets live in "UserPresets.v2.xml", made once from an older "UserPresets.xml" with its mix
    halved. Message thread only. */
class MorvaskAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit MorvaskAudioProcessorEditor(morvask::MorvaskAudioProcessor& processor);
    ~MorvaskAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The knobs (bits 0..5) whose opacity is below 0.99. */
    std::uint64_t dimmedMask() const;
    bool unison() const;
    bool monoOutput() const;

    morvask::MorvaskAudioProcessor& proc;
    std::array<TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    SegSelector voiceChips{kTray, kSelectorBehaviour}, dirChips{kTray, kSelectorBehaviour};

    float wavePhase = 0.0f;
    float lastWaveOffset = 0.0f;
    bool monoOut = false;
    std::uint64_t dimMask = 0;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;

private:
    void drawWave(juce::Graphics& g, float offset, juce::Colour colour, float alpha) const;
    void drawLamp(juce::Graphics& g, float x, bool lit, const char* caption, float factor) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaskAudioProcessorEditor)
};

} // namespace morvask_ui

namespace morvask
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::morvask_ui::MorvaskAudioProcessorEditor;
} // namespace morvask
