#pragma once

#include "framework/cursor/WithHandCursor.h"
#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/prenth/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <memory>

/** Prenth's colours, 32-bit ARGB, fixed for the life of the program. */
namespace prenth_ui::col
{
inline const juce::Colour peri1{0xffb8c4f2};   // typed entry, lit lamp centre, knob marker, voice A's needle
inline const juce::Colour peri2{0xff7b8fe6};   // the accent: knob rings, chips, rocket, flame, drift strokes
inline const juce::Colour peri3{0xff4356a8};   // needle feet, lamp edge, outer flame
inline const juce::Colour periMid{0xff5e6fd0}; // readouts, the drift's centre line
inline const juce::Colour bone{0xff3a4046};    // knob pointer and rim, chip slot, lower screws, maker's word
inline const juce::Colour label{0xff3a4046};   // captions
inline const juce::Colour chromeTxt{0xffe6e9ec};
inline const juce::Colour faint{0xff5d646b};
inline const juce::Colour ink{0xff14172a};
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour body1{0xffd0d3d5};
inline const juce::Colour body2{0xffa7adb1};
inline const juce::Colour body3{0xff8f9296};
inline const juce::Colour space1{0xff080d15};
inline const juce::Colour space2{0xff1f2c40};
inline const juce::Colour space3{0xff3a4f6e};
inline const juce::Colour skyInk{0xffe4e9ef}; // title, stars, upper screws
inline const juce::Colour faintSky{0xff97a2b2};
inline const juce::Colour inset{0xff2e3339};
inline const juce::Colour field0{0xffdfe6fb};
inline const juce::Colour field1{0xff7b8fe6};
inline const juce::Colour field2{0xff3f4d96};
inline const juce::Colour field3{0xff141a30};
} // namespace prenth_ui::col

namespace prenth_ui
{

/** Prenth's knobs: a pale disc inside a periwinkle ring, a fixed marker at the top and a pointer that turns. */
class LookAndFeel : public tolvane::HandCursorLook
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

/** The power lamp: violet-black while bypassed, periwinkle while the pedal runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot{{{0.0f, col::peri1}, {0.7f, col::peri2}, {1.0f, col::peri3}},
                                                       juce::Colour(0xff2b2438),
                                                       juce::Colour(0xff120d1a),
                                                       col::peri2.withAlpha((juce::uint8)0x59),
                                                       juce::Colour(0xff241d31)};

/** The chip rows' card tray: the slot in `bone`, the lamp lit in `peri2`. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::card(
    col::bone, col::bone.brighter(0.55f), col::bone.brighter(0.2f), col::bone, col::peri2, juce::Colour(0xfffafaf7),
    col::bone.withAlpha((juce::uint8)0xb8));

inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percentOrRaw, 44,
                                                           col::peri1, col::ink, std::nullopt};

/** What the timer repaints (face pixels): the drift display, the LED and the flame. */
inline const juce::Rectangle<int> kCurDamage{56, 172, 268, 82};
inline const juce::Rectangle<int> kLedDamage{111, 604, 38, 42};
inline const juce::Rectangle<int> kFlameDamage{224, 683, 48, 46};
/** The knob captions and readouts (pedal units): a repaint that misses it skips them. */
inline const juce::Rectangle<float> kKnobTextLocal{5.0f, 370.0f, 350.0f, 147.0f};

constexpr float kDimmed = 0.35f;

/** Where a needle for `cents` sits on the drift scale (pedal x) for a range index: the scale spans the range
    plus 1250 cents either side of x 180, 120 units each way, and pins at its ends. */
float needleX(float cents, int range);
/** The flame's strength for a shown level and magic flag: the level, at least 0.85 with magic, limited to 1;
    0 (no flame) at or below 0.02. */
float flameLevel(float level, bool magic);
/** The pitch knob's readout for its value and a range index: the cents it asks voice A for, signed, with "¢". */
juce::String pitchReadout(float value, int range);

/** The pitch drift face: six knobs, the range, second-mode and voice chip rows, the bypass and magic feet, and
    the drift display in the night sky that shows where the two voices sit against the dry pitch, with a glow
    that follows the level and a frame while magic is on. The rocket's flame under the magic foot burns with
    the level.

    Dimming: with the mix at or below 0.005 the five other knobs, their texts and the three rows. The opening
    preset match looks at the factory rows only. Message thread only. */
class PrenthAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit PrenthAudioProcessorEditor(prenth::PrenthAudioProcessor& processor);
    ~PrenthAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void drawDrift(juce::Graphics& g) const;

    prenth::PrenthAudioProcessor& proc;
    LookAndFeel look;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::unique_ptr<tolvane::widgets::SegChip> rangeChips, secmodeChips, voiceChips;
    tolvane::widgets::FootSwitch magicFoot{"foot:magic"};

    float shownCentsA = 0.0f, shownCentsB = 0.0f, shownLevel = 0.0f;
    bool shownMagic = false, shownBypassed = false, shownDry = false, shownKnown = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&magicFoot}; }

private:
    bool dry() const;
    int rangeIndex() const;
    void paintKnobTexts(juce::Graphics& g) const;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> magicAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PrenthAudioProcessorEditor)
};

} // namespace prenth_ui

namespace prenth
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::prenth_ui::PrenthAudioProcessorEditor;
} // namespace prenth
