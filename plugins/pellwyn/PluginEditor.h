#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/pellwyn/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Pellwyn's colours, 32-bit ARGB, fixed for the life of the program. */
namespace pellwyn::col
{
inline const juce::Colour slate1{0xffc6d2db};   // key tops, the lit lamp's centre
inline const juce::Colour slate2{0xff9fb2c0};   // the accent: scales, rules, the presets button
inline const juce::Colour slate3{0xff6f828f};   // key bottoms
inline const juce::Colour bone{0xffece4d3};     // wordmark, version, the preset list's text
inline const juce::Colour label{0xffd7dbe0};    // knob labels, chip titles, the maker's word
inline const juce::Colour faint{0xff6f7886};
inline const juce::Colour slateMid{0xffb4c0cb}; // subtitle, values, captions, engraved chip labels
inline const juce::Colour ledwhite{0xfff6eccb}; // the foot lamps
inline const juce::Colour graph1{0xff33373d};   // the enclosure's gradient: top, 0.55, bottom
inline const juce::Colour graph2{0xff23262b};
inline const juce::Colour graph3{0xff131519};
inline const juce::Colour dialA{0xff3a4047};
inline const juce::Colour dialB{0xff23272d};
} // namespace pellwyn::col

namespace pellwyn_ui
{
namespace col = pellwyn::col;

/** The power lamp: slate grey while bypassed, lit slate with a halo while the tremolo runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::grey(
    {{0.0f, col::slate1}, {0.7f, col::slate2}, {1.0f, juce::Colour(0xff5a6d7a)}}, juce::Colour(0x599fb2c0));

/** The chip rows' tray in the slate colours. */
inline const tolvane::widgets::TrayPaint kTray = tolvane::widgets::TrayPaint::ember(
    col::slate1, col::slate2, col::slate3, juce::Colour(0xff10131a), col::slateMid.withAlpha((juce::uint8)0xd9));

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light slate. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::slate1, juce::Colour(0xff10131a), std::nullopt};

/** What an animation tick repaints (face pixels): the motif and its scan marker. */
inline const juce::Rectangle<int> kMotifDamage{90, 174, 200, 72};
/** Where the knob labels and values lie (pedal units). */
inline const juce::Rectangle<float> kKnobTextLocal{5.0f, 353.0f, 350.0f, 155.0f};

/** The text under knob `index` (0..5) at value `v`: the division's name for the synced rate, "dry/wet" shares
    for the blend ("70/30"), otherwise round(100 v). */
juce::String knobValueText(int index, float v, bool synced);

/** The tremolo's face: six knobs, the wave, width and rhythm chip rows, the sync foot and the animated motif on
    a drawn slate pedal (the shell adds the preset bar, the power lamp, the bypass foot, the lettering and the
    veil). The crossover knob dims while the blend is at or below 0.01, the sweep knob on a mono output.

    User presets keep "sync" (absent: not stored) and "divOrder" (absent: written in the older division order);
    choosing one sets the sync switch first, then reads an older synced rate in the present order, on a copy.
    Message thread only. */
class PellwynAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit PellwynAudioProcessorEditor(pellwyn::PellwynAudioProcessor& processor);
    ~PellwynAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The knobs whose opacity is below 0.99, one bit per knob. */
    std::uint64_t dimmedKnobs() const;

    pellwyn::PellwynAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    /** The wave, width and rhythm rows; a row is empty when its parameter does not exist. */
    std::array<std::unique_ptr<tolvane::widgets::SegChip>, 3> chips;
    tolvane::widgets::FootSwitch syncFoot{"foot:sync"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;

    float lfoPhase = 0.0f;
    bool cachedBypass = false, cachedBlendZero = false, cachedSync = false, cachedMonoOutput = false;
    std::uint64_t dimMask = ~std::uint64_t{0};

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&syncFoot}; }

private:
    /** The knob's dimming factor: its label and value are drawn at this opacity. */
    float dimming(std::size_t knob) const;
    void paintKnobTexts(juce::Graphics& g, bool staticPass) const;
    void applyDimming();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PellwynAudioProcessorEditor)
};

} // namespace pellwyn_ui

namespace pellwyn
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::pellwyn_ui::PellwynAudioProcessorEditor;
} // namespace pellwyn
