#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "pedal/processor/TapTempo.h"
#include "plugins/quasmel/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

/** Quasmel's colours, 32-bit ARGB, fixed for the life of the program. */
namespace quasmel_ui::col
{
inline const juce::Colour rust1{0xffece5d2};   // typed entry, lit chip top, lamp centre
inline const juce::Colour rust2{0xffbcac8c};   // the accent: heat bar, rules, glow, card outline
inline const juce::Colour rust3{0xff7c7358};   // lit chip bottom, heat bar foot
inline const juce::Colour rustMid{0xff6a6350}; // subtitle, readouts, "BYPASS"
inline const juce::Colour verd1{0xffffcf9a};   // the lit tap lamp
inline const juce::Colour verd2{0xffe0713c};   // its glow
inline const juce::Colour verd3{0xff9a4a1e};   // "TEMPO"
inline const juce::Colour bone{0xffece4d3};    // playhead, preset list text
inline const juce::Colour label{0xffd9d4cc};   // the step buttons' text
inline const juce::Colour onCard{0xff2b2f33};  // captions, maker's word
inline const juce::Colour faint{0xff595650};   // card texts, "TAP"
inline const juce::Colour ink{0xff160f08};     // typed entry text, lit chip label
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour body1{0xffd0d3d5};
inline const juce::Colour body2{0xffa7adb1};
inline const juce::Colour body3{0xff8f9296};
} // namespace quasmel_ui::col

namespace quasmel_ui
{
using quasmel::kParamIDs;
using quasmel::kParamLabels;

using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The power lamp: brown while bypassed, lit rust while the delay runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::brown(
    {{0.0f, col::rust1}, {0.7f, col::rust2}, {1.0f, col::rust3}}, col::rust2.withAlpha((juce::uint8)0x59));

/** The chip rows' light card tray. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::card(
    col::onCard, col::rust1, col::rust2, col::rust3, col::rust2, col::ink, col::rust3);

inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percentOrRaw, 44,
                                                           col::rust1, col::ink, std::nullopt};

/** What the timer repaints (face pixels): the pass display and the two lamps. */
inline const juce::Rectangle<int> kBedDamage{56, 172, 268, 82};
inline const juce::Rectangle<int> kLedDamage{114, 604, 152, 42};
/** Where the knob captions and readouts lie (pedal units): a repaint that misses it leaves them alone. */
inline const juce::Rectangle<int> kKnobTextLocal{5, 369, 350, 147};

constexpr float kBurnOff = 0.02f; ///< BURN and DRY at or below it burn nothing
constexpr float kDimmed = 0.35f;
constexpr float kHostTempoAlpha = 0.4f;

/** The burning delay's face: six knobs (BED shows its pattern), the drift, character and duck chip rows on a
    light card, the bypass and tap feet, and a display whose heat bar shows the repeats' level (lowered while
    ducked) and whose playhead walks the capture cycle.

    Dimming: with the mix at or below 0.005 the wet path's knobs (BED, BURN, SMOKE, STOKE) and the drift and duck
    rows; the character row whenever nothing burns (BURN and DRY both at or below 0.02) and, while dry, unless the
    dry signal is burnt; while the host gives the tempo the tap switch (0.4), whose taps then change nothing.
    Message thread only. */
class QuasmelAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit QuasmelAudioProcessorEditor(quasmel::QuasmelAudioProcessor& processor);
    ~QuasmelAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** A tap at `nowMs`: sets "tempo" from the second tap of a run on; nothing while the host gives the tempo. */
    void tapAt(double nowMs);

    /** What knob `knob` reads under its caption at `value`: BED its pattern's name, the others a whole per cent. */
    static juce::String readout(std::size_t knob, float value);

    /** The knobs (bits 0..5) and the tap switch (bit 6) whose opacity is below 0.99. */
    std::uint64_t dimmedMask() const;

    /** The tap switch's clock in milliseconds; tests put their own in. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    quasmel::QuasmelAudioProcessor& proc;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::unique_ptr<tolvane::widgets::SegChip> shiftChips, weightChips, duckChips;
    tolvane::widgets::FootSwitch tempoFoot{"foot"};
    tolvane::pedal::TapTempo tapTempo;

    /** The readings the live layer draws: wet level, position in the pass, duck gain (1 = none) and the tap
        lamp's eased level. */
    float shownMeter = 0.0f, shownPhase = 0.0f, shownDuck = 1.0f, shownLed = 0.0f;
    /** The states the controls' opacities were last set for; `shownKnown` once they hold values. */
    bool shownKnown = false, shownBypassed = false, shownDry = false, shownNoBurn = false, shownDryBurn = false,
         shownHostTempo = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&tempoFoot}; }

private:
    bool mixOff() const;
    void fadeControls(bool dry, bool noBurn, bool dryBurn, bool hostTempo);
    void paintKnobTexts(juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuasmelAudioProcessorEditor)
};

} // namespace quasmel_ui

namespace quasmel
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::quasmel_ui::QuasmelAudioProcessorEditor;
} // namespace quasmel
