#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/frastel/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Frastel's colours, 32-bit ARGB: a dark violet pedal with an iris accent. */
namespace frastel_ui::col
{
inline const juce::Colour iris1{0xffc7a6f2};    // COLOR's outer ring, the lit second lamp, key tops
inline const juce::Colour iris2{0xff9b6be6};    // the accent: scales, rules, captions, lamp glow
inline const juce::Colour iris3{0xff6a46b8};    // key and lamp edges
inline const juce::Colour irisMid{0xffcbb2ee};  // subtitle, readouts, lamp labels
inline const juce::Colour bone{0xffece4d3};     // title, version, preset text
inline const juce::Colour label{0xffd9d4cc};    // knob captions, the maker's word
inline const juce::Colour ink{0xff160a24};      // text on lit keys and in the typing box
inline const juce::Colour ledwhite{0xfff6eccb}; // the BYPASS lamp
inline const juce::Colour body1{0xff2d2438};
inline const juce::Colour body2{0xff201a29};
inline const juce::Colour body3{0xff100c16};
inline const juce::Colour halo0{0xffe6d2fa};
inline const juce::Colour halo1{0xff9b6be6};
inline const juce::Colour halo2{0xff6e4bc2};
inline const juce::Colour halo3{0xff241633};
inline const juce::Colour redPulse{0xffe0483c}; // the rotor pulse
} // namespace frastel_ui::col

namespace frastel_ui
{

/** The knobs' look: the house knob sprite. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The power lamp: iris with an iris halo while the effect runs, dark violet while bypassed. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::violet(
    {{0.0f, col::iris1}, {0.7f, col::iris2}, {1.0f, col::iris3}}, col::iris2.withAlpha((juce::uint8)0x59));

/** The knobs' typing box: per cent of the 0..1 range, ink on iris. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::iris1, col::ink, std::nullopt};

/** The chip rows in the iris colours. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::ember(
    col::iris1, col::iris2, col::iris3, col::ink, col::irisMid.withAlpha((juce::uint8)0xd9));

/** The halo palette at `t` (0..1): halo0, halo1, halo2 and halo3 at 0, 1/3, 2/3 and 1, interpolated. */
juce::Colour pal(float t);

/** Which controls have no effect in a setting: the DEPTH knob (Rotary without Tape), the SHAPE row (Rotary),
    the COLOR VOICE row (Chorus with the colour in its lower half and no bloom) and the WIDTH knob (mono
    output). */
struct Dimming
{
    bool depth = false, shape = false, colourVoice = false, width = false;

    static Dimming of(int mode, int character, float color, bool bloom, bool monoOutput) noexcept;
    /** One bit per dimmed knob, by knob index (DEPTH 1, WIDTH 3). */
    std::uint64_t knobMask() const noexcept;
};

/** The face of the Frastel modulation pedal: six knobs (COLOR the large one), five chip rows, the second foot
    switch and the animated halo (the shell adds the preset bar, the power lamp, the bypass foot switch, the
    lettering, the version and the veil).

    The second foot: with "fsw2mode" on Bloom it holds "bloom" on exactly while pressed (even if the mode
    changes meanwhile); on Ramp each press flips "ramp". Message thread only. */
class FrastelAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit FrastelAudioProcessorEditor(frastel::FrastelAudioProcessor& processor);
    ~FrastelAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;

    /** The box entry the parameters match: the first factory row, else the first user preset, whose six knobs
        lie within 0.004 and whose five choices are equal (trim and "voices" are not compared); else
        "- Manual -". */
    int matchingPresetId() const;

    /** The square the halo is drawn in (face pixels). */
    static inline const juce::Rectangle<int> kHaloArea{117, 139, 146, 146};

    frastel::FrastelAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    /** mode, colorvoice, character, shape, fsw2mode. */
    std::array<std::unique_ptr<tolvane::widgets::SegChip>, 5> chips;
    tolvane::widgets::FootSwitch secondFoot{"foot"};

    // Animation, advanced by the timer while the pedal runs.
    float ringPhase = 0.0f, lobePhase0 = 0.0f, lobePhase1 = 0.0f, lobePhase2 = 0.0f;
    float spinAngle = 0.0f;
    float pulse = 0.0f;

    bool bloomHeld = false;
    float lastColourLevel = -1.0f;
    bool monoOutput = false;

protected:
    void layoutControls() override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&secondFoot}; }

private:
    void drawHalo(juce::Graphics& g, float level, bool on) const;
    void pressSecondFoot();
    void releaseSecondFoot();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrastelAudioProcessorEditor)
};

} // namespace frastel_ui

namespace frastel
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::frastel_ui::FrastelAudioProcessorEditor;
} // namespace frastel
