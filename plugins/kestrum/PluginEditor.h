#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "pedal/processor/TapTempo.h"
#include "plugins/kestrum/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Kestrum's colours, 32-bit ARGB, fixed for the life of the program. */
namespace kestrum_ui::col
{
inline const juce::Colour verd1{0xffa8e6d6};   // typed entry, playhead tops, the lit power lamp's centre
inline const juce::Colour verd2{0xff5fbfa8};   // the accent: tints, rules, strip fill, the chips' lamps
inline const juce::Colour verd3{0xff2e6e5e};   // playhead feet, the power lamp's edge
inline const juce::Colour verdMid{0xff2b6a5a}; // subtitle, readouts, "BYPASS"
inline const juce::Colour rust1{0xffedbb84};   // "TEMPO", the lit tempo lamp
inline const juce::Colour rust2{0xffd08a3c};   // its glow
inline const juce::Colour rust3{0xff7d4a17};
inline const juce::Colour bone{0xffece4d3};    // the present-time line
inline const juce::Colour label{0xffd9d4cc};
inline const juce::Colour onCard{0xff2b2f33};  // title, captions, the chip tray's tint, key and unlit labels
inline const juce::Colour faint{0xff595650};   // card texts, "TAP"
inline const juce::Colour ink{0xff10160f};     // typed entry text
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour body1{0xffd0d3d5};
inline const juce::Colour body2{0xffa7adb1};
inline const juce::Colour body3{0xff8f9296};
} // namespace kestrum_ui::col

namespace kestrum_ui
{

using LookAndFeel = tolvane::widgets::SpriteKnobLook;

inline const tolvane::widgets::PowerDotStyle kPowerDot =
    tolvane::widgets::PowerDotStyle::brown({{0.0f, col::verd1}, {0.7f, col::verd2}, {1.0f, col::verd3}},
                                           col::verd2.withAlpha((juce::uint8)0x59));

/** The chip rows' light card tray: a graphite key (the card's grey lifted by 0.55 and 0.2 down to itself), a teal
    lamp, a near-white label on the key and the grey at 0xb8 elsewhere. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::card(
    col::onCard, col::onCard.brighter(0.55f), col::onCard.brighter(0.2f), col::onCard, col::verd2,
    juce::Colour(0xfffafaf7), col::onCard.withAlpha((juce::uint8)0xb8));

inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percentOrRaw, 44,
                                                           col::verd1, col::ink, std::nullopt};

inline const juce::Rectangle<int> kStripDamage{56, 172, 268, 82};
inline const juce::Rectangle<int> kLedDamage{114, 604, 152, 42};
inline const juce::Rectangle<float> kKnobTextLocal{5.0f, 369.0f, 350.0f, 147.0f};

constexpr float kDimmed = 0.35f;
constexpr float kHostTempoAlpha = 0.4f;

/** The clock knob's caption for a knob value: the interval of its whole part, clamped to the table. */
const char* clockCaption(float value);

/** The memory player's face: six knobs (the clock's typed entry is its index), the play, stack and route chip
    rows on a card, the bypass and tap feet, and a strip that shows the 32-second memory from "32 s AGO" to
    "NOW" with the reach's span filled and a bar for each playing fragment.

    Dimming: with the mix at or below 0.005 the five other knobs and the three rows; while the host gives the
    tempo the tap switch (0.4), whose taps then change nothing.

    User presets live in "UserPresets.v2.xml", made once from an older "UserPresets.xml" with its mix halved.
    Message thread only. */
class KestrumAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit KestrumAudioProcessorEditor(kestrum::KestrumAudioProcessor& processor);
    ~KestrumAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    void tapAt(double nowMs);
    std::uint64_t dimmedMask() const;

    kestrum::KestrumAudioProcessor& proc;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    /** The play, stack and route rows; empty when the parameter is missing. */
    std::unique_ptr<tolvane::widgets::SegChip> playChips, stackChips, routeChips;
    tolvane::widgets::FootSwitch tapSwitch{"foot"};
    tolvane::pedal::TapTempo tapTempo;

    /** The play row's labels are glyphs (forward, reverse, both ways); the others short enough for a 30-pixel
        chip. */
    static const std::vector<juce::String>& rowLabels(kestrum::Param row);

    std::array<float, kestrum::KestrumAudioProcessor::kVoices> playheads{};
    float reachFill = 0.0f, lampLevel = 0.0f;
    bool shownValid = false, shownBypassed = false, shownMixOff = false, shownHostTempo = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&tapSwitch}; }

private:
    bool mixOff() const;
    std::unique_ptr<tolvane::widgets::SegChip> chipRow(kestrum::Param row);
    void paintKnobTexts(juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KestrumAudioProcessorEditor)
};

} // namespace kestrum_ui

namespace kestrum
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::kestrum_ui::KestrumAudioProcessorEditor;
} // namespace kestrum
