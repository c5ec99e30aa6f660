#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/tinsmor/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** Tinsmor's colours, 32-bit ARGB, fixed for the life of the program. */
namespace tinsmor_ui::col
{
inline const juce::Colour rose1{0xffe9c2d4};    // the boat; key tops and lamp centres
inline const juce::Colour rose2{0xffc77d9e};    // the accent: the second wave, rules, captions, the BLOOM lamp
inline const juce::Colour rose3{0xff7e4560};    // the first wave; key and lamp edges
inline const juce::Colour bone{0xffece4d3};     // title and version
inline const juce::Colour label{0xffd9d4cc};    // knob captions, the maker's word
inline const juce::Colour ledwhite{0xfff6eccb}; // the BYPASS lamp
inline const juce::Colour body1{0xff2d2438};    // enclosure gradient, top
inline const juce::Colour body2{0xff201a29};    // enclosure gradient, at 0.55
inline const juce::Colour body3{0xff100c16};    // enclosure gradient, bottom
inline const juce::Colour roseMid{0xffdca9c1};  // subtitle, foot captions, knob values
} // namespace tinsmor_ui::col

namespace tinsmor_ui
{

/** The power lamp: violet while bypassed, rose with a halo while the effect runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::violet(
    {{0.0f, col::rose1}, {0.7f, col::rose2}, {1.0f, col::rose3}}, col::rose2.withAlpha((juce::uint8)0x59));

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light rose. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::rose1, juce::Colour(0xff140a20), std::nullopt};

/** The chip rows (mode, cavern, character) in the rose colours: dark chips, lit labels in the deep violet, the
    unlit ones in the middle rose. */
inline const tolvane::widgets::DetailPaint kRoseChips{tolvane::materials::darkCoatChips(
    col::rose1, col::rose2, col::rose3, juce::Colour(0xff140a20), col::roseMid.withAlpha((juce::uint8)0xd9))};

/** The four segments of the mode selector, left to right, and the mode values of their pairs. */
inline constexpr std::array<const char*, 4> kModeSegments{"SUBTLE", "DEEP", "VIBE", "WALL"};

/** The segments a "mode" value lights (rounded, kept within 0..9): one for 0..3, a pair for 4..9. */
std::vector<int> modeSegments(float value);
/** The "mode" value of a selection of one or two segments (lower and higher in any order). */
int modeValue(const std::vector<int>& selection);

/** The four-segment mode selector on "mode": one segment lit for a single mode, two for a split mode. A click
    on an unlit segment adds it (a third one drops the lower of the lit pair), a click on a lit one of a pair
    removes it, and the last lit segment stays; the value that selection stands for is written as one gesture,
    begun and ended even when it leaves the value as it was. The row follows the parameter through its
    attachment. */
class ModeSelector final : public tolvane::widgets::SegChip
{
public:
    explicit ModeSelector(juce::RangedAudioParameter& mode);

    /** The selected segments, in the order they were selected. */
    std::vector<int> selection{1};

protected:
    float valueForClick(int segment) override;
    void show(float value) override;
};

/** The DIVERGENCE knob's two needles at knob position `position` (0..1): -a and +a from twelve o'clock,
    a = 145 degrees at the top of the range. Radians, clockwise. */
std::pair<float, float> divergeNeedles(float position) noexcept;

/** The drawn two-needle knob of DIVERGENCE. */
class DivergeLook final : public tolvane::widgets::SpriteKnobLook
{
public:
    void drawRotarySlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float sliderPos,
                          float rotaryStartAngle,
                          float rotaryEndAngle,
                          juce::Slider& slider) override;
};

/** The face of the Tinsmor chorus: six knobs (DIVERGENCE drawn with two needles), the mode selector, the
    cavern and character rows, the bloom foot and the animated sway display on a drawn pedal (the shell adds
    the preset bar, the power lamp, the bypass foot switch, the lettering and the veil). Message thread only. */
class TinsmorAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit TinsmorAudioProcessorEditor(tinsmor::TinsmorAudioProcessor& processor);
    ~TinsmorAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    tinsmor::TinsmorAudioProcessor& pedal;
    DivergeLook divergeLook;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    /** The mode row; empty when the tree lacks "mode". */
    std::unique_ptr<ModeSelector> modeSelector;
    /** The "cavern" and "character" chip rows; empty when the tree lacks the parameter. */
    std::unique_ptr<tolvane::widgets::SegChip> cavernChips, characterChips;
    tolvane::widgets::FootSwitch bloomFoot{"foot:bloom"};
    float swayPhase = 0.0f;
    bool lastMonoOut = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TinsmorAudioProcessorEditor)
};

} // namespace tinsmor_ui

namespace tinsmor
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::tinsmor_ui::TinsmorAudioProcessorEditor;
} // namespace tinsmor
