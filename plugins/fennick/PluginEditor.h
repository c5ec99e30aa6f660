#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/fennick/PluginProcessor.h"
#include "widgets/SegChip.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Fennick's colours, 32-bit ARGB, fixed for the life of the program: a dark violet body lit in periwinkle. */
namespace fennick_ui::col
{
inline const juce::Colour peri1{0xffb8c4f2};    // voice bar tops, halos, display glow, lit scatter lamp
inline const juce::Colour peri2{0xff7b8fe6};    // the accent: scales, rules, frame, host tempo, lamp glow
inline const juce::Colour peri3{0xff4356a8};    // the near zone, voice bar bottoms, the glow's far end
inline const juce::Colour periMid{0xffa3b1ee};  // the update chip's text, unlit chip labels
inline const juce::Colour bone{0xffece4d3};     // title, version, the "you" marker, preset text
inline const juce::Colour oxide{0xffc98a4e};    // subtitle, headings, knob labels and values, foot captions
inline const juce::Colour oxideDim{0xff8f6238}; // display captions, "TAP", a tapped tempo
inline const juce::Colour label{0xffd9d4cc};    // the maker's word, the step buttons' text
inline const juce::Colour ink{0xff0d1024};      // text on lit chips and in the typing box
inline const juce::Colour ledwhite{0xfff6eccb}; // the lit bypass lamp
inline const juce::Colour body1{0xff2d2438};
inline const juce::Colour body2{0xff201a29};
inline const juce::Colour body3{0xff100c16};
} // namespace fennick_ui::col

namespace fennick_ui
{

/** The knob look: the shell's sprite knob. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The power lamp: dark violet while bypassed, periwinkle with a halo while the ensemble runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::violet(
    {{0.0f, col::peri1}, {0.7f, col::peri2}, {1.0f, col::peri3}}, col::peri2.withAlpha((juce::uint8)0x59));

/** The knobs' typing box: per cent of the 0..1 range, ink on pale periwinkle. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::peri1, col::ink, std::nullopt};

/** The chip rows (entry, time, blend) in the periwinkle colours. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::ember(
    col::peri1, col::peri2, col::peri3, col::ink, col::periMid.withAlpha((juce::uint8)0xd9));

/** What the timer repaints (face pixels): the voice display, the two lamps, the tempo readout. */
inline const juce::Rectangle<int> kFieldDamage{56, 172, 268, 82};
inline const juce::Rectangle<int> kLedDamage{114, 604, 152, 42};
inline const juce::Rectangle<int> kTempoDamage{115, 331, 140, 16};
/** The tempo readout's box and the band of knob labels and values (pedal units). */
inline const juce::Rectangle<float> kTempoLocal{105.0f, 271.0f, 140.0f, 16.0f};
inline const juce::Rectangle<float> kKnobTextLocal{5.0f, 368.0f, 350.0f, 147.0f};

constexpr float kDimmed = 0.35f;
constexpr float kHostTempoAlpha = 0.4f;

/** The value text under knob `index` at `value`: the scatter as its synced division (with "T" in TRIP) or its
    free spread in ms, every other knob as a whole number out of 100 (halves to even throughout). */
juce::String knobText(int index, float value, int timeMode);
/** The tempo readout: the tempo rounded (halves to even), " BPM  " and "HOST" or "TAP". */
juce::String tempoText(float bpm, bool host);
/** Where a voice at `delayMs` stands on the display's axis (pedal units): 0 ms at x 56, 48 ms and beyond at 304. */
float voiceX(float delayMs);

/** Fennick's face: six knobs, the entry, time and blend chip rows, the bypass and tempo feet, and a display of
    the six voices as lit bars on a 0..48 ms axis that glide to each new scatter, with a glow and a flash of the
    scatter lamp at every draw; a tempo readout under the time row in the synced modes. The shell adds the
    preset bar, the power lamp, the lettering, the version and the bypass veil.

    Dimming: with the mix at or below 0.005 the five wet knobs and the three chip rows (and their texts); while
    the host gives the tempo the tap foot (0.4). The cached static layer follows which knobs and whether the tap
    foot are dimmed. Message thread only. */
class FennickAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit FennickAudioProcessorEditor(fennick::FennickAudioProcessor& processor);
    ~FennickAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** Fades the wet path's controls to 0.35 (`dim`) or back to 1; the mix knob, the bar and the feet keep theirs. */
    void applyWetDim(bool dim);

    /** The knobs (bits 0..5) and the tap foot (bit 6) drawn below 0.99 opacity. */
    std::uint64_t dimmedMask() const;

    fennick::FennickAudioProcessor& proc;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::unique_ptr<tolvane::widgets::SegChip> entryChips, timeChips, blendChips;
    tolvane::widgets::FootSwitch tapFoot{"foot"};

    // What the display shows, smoothed by the timer.
    int shownVoiceCount = 3;
    std::array<float, fennick::kVoices> shownDelays{};
    float flashLevel = 0.0f;
    std::uint32_t lastDrawCount = 0;
    int lastTempo = -1;
    bool lastHostTempo = false;
    int lastTimeMode = -1;
    bool bypassedShown = false, dryShown = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&tapFoot}; }

private:
    bool mixOff() const;
    int timeMode() const;
    void paintDisplay(juce::Graphics& g) const;
    void paintKnobTexts(juce::Graphics& g, float w) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FennickAudioProcessorEditor)
};

} // namespace fennick_ui

namespace fennick
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::fennick_ui::FennickAudioProcessorEditor;
} // namespace fennick
