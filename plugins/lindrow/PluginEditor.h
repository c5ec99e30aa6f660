#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/lindrow/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>

/** Lindrow's colours, 32-bit ARGB: a dark violet pedal with a lilac accent. */
namespace lindrow_ui::col
{
inline const juce::Colour viol1{0xffd6c2f0};   // key tops, typing box, lamp centre
inline const juce::Colour viol2{0xffb48ee0};   // the accent: reverse curve, rules, captions, lamps
inline const juce::Colour viol3{0xff5f4386};   // key and lamp edges
inline const juce::Colour violMid{0xffc7b2e6}; // subtitle, readouts, foot captions, unlit chip labels
inline const juce::Colour bone{0xffece4d3};    // title, version, forward curve, preset text
inline const juce::Colour label{0xffd9d4cc};   // knob captions, the maker's word
inline const juce::Colour faint{0xff6f6a78};
inline const juce::Colour ink{0xff140a20}; // text on lit keys and in the typing box
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour body1{0xff2d2438};
inline const juce::Colour body2{0xff201a29};
inline const juce::Colour body3{0xff100c16};
} // namespace lindrow_ui::col

namespace lindrow_ui
{
using lindrow::kFactoryPresets;
using lindrow::kParamIDs;

/** The knobs' look: the shell's sprite knob. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The power lamp: lilac with a halo while the pedal runs, dark violet while bypassed. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::violet(
    {{0.0f, col::viol1}, {0.7f, col::viol2}, {1.0f, col::viol3}}, col::viol2.withAlpha((juce::uint8)0x59));

/** The chip rows in the lilac colours. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::ember(
    col::viol1, col::viol2, col::viol3, col::ink, col::violMid.withAlpha((juce::uint8)0xd9));

/** The knobs' typing box: per cent of the 0..1 range, ink on lilac. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::viol1, col::ink, std::nullopt};

/** What the timer repaints on its own (face pixels): the emblem and the answer lamp over the mode foot. */
inline const juce::Rectangle<int> kEmblemArea{100, 172, 180, 64};
inline const juce::Rectangle<int> kAnswerLampArea{233, 610, 28, 28};

/** The leading `fraction` (clamped to 0..1) of `path` by length, flattened at a tolerance of 0.6; `head` is
    set to its end. A fraction of 0 or less gives an empty path and leaves `head` alone. */
juce::Path pathPrefix(const juce::Path& path, float fraction, juce::Point<float>& head);

/** Whether a display value has moved since it was painted: by more than 0.0001, or across `threshold`. */
bool movedSincePainted(float now, float painted, float threshold) noexcept;

/** A knob's readout: its value times 100, rounded with halves to even. */
juce::String readout(float value);

/** The face of the reverse answer: six knobs, the speed, tail and echo chip rows, the bypass and mode feet,
    an emblem whose forward curve fills while a phrase is captured and whose reverse curve lights and fills as
    the answer plays, and an answer lamp over the mode foot (the shell adds the preset bar, the power lamp,
    the lettering, the version and the veil).

    The chips only write their parameter: they do not make the preset box read "- Manual -". The mode foot
    flips "mode" on the press, as one gesture. The face reads only its processor's readings.
    User presets live in "UserPresets.v2.xml", made once from an older "UserPresets.xml" with its mix halved.
    Message thread only. */
class LindrowAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit LindrowAudioProcessorEditor(lindrow::LindrowAudioProcessor& processor);
    ~LindrowAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;

    /** Flips "mode" between Gap and Flow in one gesture and repaints. */
    void flipMode();

    lindrow::LindrowAudioProcessor& proc;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    /** speed, tail, echo; each empty when its parameter is missing. */
    std::array<std::unique_ptr<tolvane::widgets::SegChip>, 3> chips;
    tolvane::widgets::FootSwitch modeFoot{"foot"};

    // Display values, fed by the timer.
    float lampLevel = 0.0f, captureLevel = 0.0f, answerProgress = 0.0f, answerFlash = 0.0f;
    int lastAnswerCount = 0;
    float paintedCapture = 0.0f, paintedProgress = 0.0f, paintedLamp = 0.0f, paintedFlash = 0.0f;
    float paintedFootLamp = 0.0f, paintedFootFlash = 0.0f;

protected:
    void layoutControls() override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&modeFoot}; }

private:
    bool flowMode() const;
    void paintEmblem(juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LindrowAudioProcessorEditor)
};

} // namespace lindrow_ui

namespace lindrow
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::lindrow_ui::LindrowAudioProcessorEditor;
} // namespace lindrow
