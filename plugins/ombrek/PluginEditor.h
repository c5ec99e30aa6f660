#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "pedal/processor/TapTempo.h"
#include "pedal/face/TempoCardFace.h"
#include "plugins/ombrek/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Ombrek's colours, 32-bit ARGB, fixed for the life of the program. */
namespace ombrek_ui::col
{
inline const juce::Colour rust1{0xffedbb84};   // typed entry, lit chip top, lamp centre, the marker's foot
inline const juce::Colour rust2{0xffd08a3c};   // the accent: scales, rules, glow, bed top, card outline
inline const juce::Colour rust3{0xff7d4a17};   // lit chip bottom, unlit chip labels, glow, bed bottom
inline const juce::Colour rustMid{0xff8a5a24}; // subtitle, readouts, "BYPASS"
inline const juce::Colour verd1{0xffa8e6d6};   // the lit tempo lamp
inline const juce::Colour verd2{0xff5fbfa8};   // its glow
inline const juce::Colour verd3{0xff2e6e5e};   // "TEMPO"
inline const juce::Colour bone{0xffece4d3};    // beat marker, preset list text
inline const juce::Colour label{0xffd9d4cc};   // the step buttons' text
inline const juce::Colour onCard{0xff2b2f33};  // title, captions, maker's word, chip slot tint
inline const juce::Colour faint{0xff595650};   // card texts, "TAP"
inline const juce::Colour ink{0xff160f08};     // typed entry text, lit chip label
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour body1{0xffd0d3d5};
inline const juce::Colour body2{0xffa7adb1};
inline const juce::Colour body3{0xff8f9296};
} // namespace ombrek_ui::col

namespace ombrek_ui
{
using ombrek::kParamIDs;
using ombrek::kParamLabels;

/** The knob look: the shell's sprite knob. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The power lamp: brown while bypassed, lit rust with a halo while the delay runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot =
    tolvane::widgets::PowerDotStyle::brown({{0.0f, col::rust1}, {0.7f, col::rust2}, {1.0f, col::rust3}},
                                           col::rust2.withAlpha((juce::uint8)0x59));

/** The chip rows' light card tray in the rust colours. */
inline const tolvane::widgets::TrayPaint kTray =
    tolvane::widgets::TrayPaint::card(col::onCard, col::rust1, col::rust2, col::rust3, col::rust2, col::ink, col::rust3);

/** The knobs' typing box: per cent (or the raw value), dark ink on light rust. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percentOrRaw, 44,
                                                           col::rust1, col::ink, std::nullopt};

/** What the timer repaints (face pixels): the settled bed and the two lamps. */
inline const juce::Rectangle<int> kBedDamage{56, 172, 268, 82};
inline const juce::Rectangle<int> kLedDamage{114, 604, 152, 42};
/** Where the knob captions and readouts lie (pedal units). */
inline const juce::Rectangle<float> kKnobTextLocal{5.0f, 369.0f, 350.0f, 147.0f};

/** The mix at or below which only the dry signal sounds, and the controls of the wet path dim. */
constexpr float kMixOff = tolvane::pedal::tempoface::kMixOff;
constexpr float kDimmed = 0.35f;
constexpr float kHostTempoAlpha = 0.4f;

/** The degrading delay's face: six knobs, the shift, fail and duck chip rows on a light card, the bypass and
    tap feet, and a display card whose bed shows how much of the delay has settled and whose needle walks the
    beat (the shell adds the preset bar, the power lamp, the lettering and the veil).

    Dimming: with the mix at or below 0.005 the wet path's knobs (settle, erode, wash, feed) and the shift and
    duck rows; with fail NONE the fault knob; while the host gives the tempo the tap switch (0.4), whose taps
    then change nothing; on a mono output the SPLIT chip is faded but can still be picked.

    User presets live in "UserPresets.v2.xml", made once from an older "UserPresets.xml" with its mix halved.
    Message thread only. */
class OmbrekAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit OmbrekAudioProcessorEditor(ombrek::OmbrekAudioProcessor& processor);
    ~OmbrekAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** A tap at `nowMs` (the tap switch passes the high-resolution clock): sets "tempo" from the second tap of a
        run on; nothing while the host gives the tempo. */
    void tapAt(double nowMs);

    /** The knobs (bits 0..5) and the tap switch (bit 6) whose opacity is below 0.99. */
    std::uint64_t dimmedMask() const;

    ombrek::OmbrekAudioProcessor& proc;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::unique_ptr<tolvane::widgets::SegChip> shiftChips, failChips, duckChips;
    tolvane::widgets::FootSwitch tapSwitch{"foot"};
    tolvane::pedal::TapTempo tapTempo;

    float wetLevel = 0.0f, beatPhase = 0.0f, duckGain = 1.0f, beatPulse = 0.0f;
    bool shownValid = false, shownBypassed = false, shownMixOff = false, shownFailNone = false, shownHostTempo = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&tapSwitch}; }

private:
    bool mixOff() const;
    bool failNone() const;
    void paintKnobTexts(juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmbrekAudioProcessorEditor)
};

} // namespace ombrek_ui

namespace ombrek
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::ombrek_ui::OmbrekAudioProcessorEditor;
} // namespace ombrek
