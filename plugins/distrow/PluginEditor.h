#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/distrow/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** Distrow's colours, 32-bit ARGB, fixed for the life of the program. */
namespace distrow::col
{
inline const juce::Colour madder1{0xffe08a97};   // crack-line middle, travelling glow, the typing box
inline const juce::Colour madder2{0xffc44f63};   // the accent: rule, crack-line end, sparks, gate marks
inline const juce::Colour madder3{0xff7c2836};   // selector keys and the power lamp
inline const juce::Colour madderMid{0xffd39aa2}; // subtitle, "BYPASS", knob readouts
inline const juce::Colour bone{0xffece4d3};      // nameplate, version, crack-line start, sparks
inline const juce::Colour label{0xffd9d4cc};     // control labels, the maker's name
inline const juce::Colour faint{0xff6a6a70};     // unlit selector labels
inline const juce::Colour ledwhite{0xfff6eccb};  // the status lamp
inline const juce::Colour body1{0xff1c1c1f};     // the enclosure's gradient: start, 0.55, end
inline const juce::Colour body2{0xff141416};
inline const juce::Colour body3{0xff0a0a0b};
} // namespace distrow::col

namespace distrow_ui
{
namespace col = distrow::col;

/** The crack line under the nameplate: its 33 points and which of them the gate's window leaves out. */
struct CrackLine
{
    std::array<juce::Point<float>, 33> points;
    /** The half-width of the gap the gate cuts around x 211.28: 0 Off, 25 Soft, 13 Tight. */
    float gap = 0.0f;
    bool kept(std::size_t i) const { return gap <= 0.0f || std::abs(points[i].x - kGapCentre) >= gap; }
    static constexpr float kGapCentre = 211.28f;
};

/** The crack line for a gate index (0 Off, 1 Soft, 2 Tight), from its fixed seeds. */
CrackLine crackLine(int gate);

/** One spark: its path (pedal units) and whether it is drawn in the accent (every third). */
struct Spark
{
    juce::Path path;
    bool accent = false;
};

/** The sparks off the crack line at `fuzz` (0..1): round(9 fuzz) + 4 of them from one fixed seed, those whose
    start falls in the gate's gap left out; and their opacity byte. */
std::vector<Spark> sparks(const CrackLine& line, float fuzz);
juce::uint8 sparkAlpha(float fuzz);

/** The power lamp: a madder lamp with a glow ring while the fuzz runs, dark madder while bypassed. */
inline const tolvane::widgets::PowerDotStyle kPowerDot{
    {{0.0f, col::madder1}, {0.7f, col::madder2}, {1.0f, col::madder3}},
    juce::Colour(0xff4a3035),
    juce::Colour(0xff241a1c),
    juce::Colour(0x59c44f63),
    juce::Colour(0xff3a262a)};

/** The selectors' tray in the madder colours. */
inline const tolvane::widgets::TrayPaint kTray =
    tolvane::widgets::TrayPaint::ember(col::madder1, col::madder2, col::madder3, juce::Colour(0xff160a05), col::faint);

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light madder. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::madder1, juce::Colour(0xff140a06), std::nullopt};

/** What an idle tick repaints (face pixels): the crack line's strip. */
inline const juce::Rectangle<int> kStrip{88, 193, 204, 34};

/** The fuzz's face: six knobs, the diode, input, ghost and gate selectors, the crack line with its sparks and
    travelling glow, the knob readouts and the status lamp on a drawn dark pedal (the shell adds the preset bar,
    the power lamp, the bypass foot, the lettering, the update chip and the veil).

    User presets keep the trim in dB; choosing one writes the trim first, and the trim is left out when the
    face looks for the preset that matches the sound. Message thread only. */
class DistrowAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit DistrowAudioProcessorEditor(distrow::DistrowAudioProcessor& processor);
    ~DistrowAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    distrow::DistrowAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::array<tolvane::widgets::SegSelector, 4> selectors{
        tolvane::widgets::SegSelector{kTray}, tolvane::widgets::SegSelector{kTray},
        tolvane::widgets::SegSelector{kTray}, tolvane::widgets::SegSelector{kTray}};

    /** Where the travelling glow is along the crack line, 0..1. */
    float animPhase = 0.0f;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;

private:
    int gateIndex() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DistrowAudioProcessorEditor)
};

} // namespace distrow_ui

namespace distrow
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::distrow_ui::DistrowAudioProcessorEditor;
} // namespace distrow
