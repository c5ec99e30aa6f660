#pragma once

#include "framework/materials/Chips.h"
#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/halvenor/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <memory>

/** Halvenor's colours, 32-bit ARGB: a dark room lit by a green neon sign. */
namespace halvenor_ui::col
{
inline const juce::Colour neon1{0xFFB9FFD2};    // lit sign text, the typing box, chip key face
inline const juce::Colour neon2{0xFF5FD98B};    // sign halo, rules under the title, scales, chip key middle
inline const juce::Colour neon3{0xFF1E5C38};    // sign text shadow, chip key edge
inline const juce::Colour bone{0xFFE9E6DA};     // title and version
inline const juce::Colour label{0xFFD6D8DC};    // knob labels, the maker's word
inline const juce::Colour faint{0xFF6B7168};    // "SCENE", unlit chip ink
inline const juce::Colour ledwhite{0xFFF6ECCB}; // the lamp
inline const juce::Colour body1{0xFF2A211A};    // enclosure gradient, top
inline const juce::Colour body2{0xFF181209};    // enclosure gradient at 0.55; the sign's dead tube
inline const juce::Colour body3{0xFF0B0806};    // enclosure gradient, bottom
inline const juce::Colour neonMid{0xFFA9C9AE};  // subtitle, "BYPASS", readouts
} // namespace halvenor_ui::col

namespace halvenor_ui
{

/** The knobs' look: the shell's sprite knob. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The chips' palette: dark-coat keys in the neon greens. */
tolvane::materials::ChipPalette chipPalette();

/** The CLAP chip: the shared lens chip in this face's palette. */
using ChipToggle = tolvane::widgets::ChipToggle;

/** The readout under knob `index` (0 attendance, 1 tipped, 2 mix) at `value`: "NOBODY CAME" / "SOLD OUT" or
    the per cent for attendance, the venue's name for tipped, the per cent for mix (halves to even). */
juce::String readoutText(int index, double value);

/** The number of links of a chain from (topX, 97) to (bottomX, bottomY): one per 7 units, at least 4, else 3. */
int chainLinks(float topX, float bottomX, float bottomY);

/** An alpha fraction as a byte: 0 at or below 0, 255 at or above 1, else rounded. */
juce::uint8 alphaByte(float alpha);

/** The face of the empty-venue reverb: a neon EXIT sign hanging crookedly from two chains, flickering with the
    engine's buzz and glowing with the reverb's tail, nine drifting wisps, the CLAP chip and scene selector
    (dimmed where the venue ignores them), three knobs with readouts, the lamp and the bypass foot. The shell
    adds the preset bar, the lettering and version, the shade over the bypassed pedal and the update chip.
    Message thread only. */
class HalvenorAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit HalvenorAudioProcessorEditor(halvenor::HalvenorAudioProcessor& processor);
    ~HalvenorAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();
    /** Where the user presets live and what they hold: "TheHalvenor", five values, a missing clap on. */
    static tolvane::pedal::PresetStoreConfig presetConfig();

    tolvane::materials::Face enclosure() const override;

    /** Draws the sign and its chains (live layer, pedal units) at tail glow `glow` and buzz light `light`. */
    void drawExitSign(juce::Graphics& g, float glow, float light);
    /** The id of the first factory row the parameters match (knobs within 0.002, clap and scene equal), else
        nothing selected. User presets are never matched. */
    int presetIdForParams() const;

    /** Draws the nine wisps at animation time `clock`. */
    void drawWisps(juce::Graphics& g, float glow, float light, double clock);

    halvenor::HalvenorAudioProcessor& venueProcessor;
    std::array<tolvane::widgets::TypeableSlider, 3> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> knobAttachments;
    ChipToggle clapChip;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> clapAttachment;
    tolvane::widgets::SegSelector sceneSelector;

    float tailGlow = 0.0f;
    float signLight = 0.0f;
    double animClock = 0.0;
    bool sceneActive = true;

    /** The three knob centres in pedal units. */
    static constexpr std::array<float, 3> cx2{70.0f, 180.0f, 290.0f};

protected:
    void layoutControls() override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvenorAudioProcessorEditor)
};

} // namespace halvenor_ui

namespace halvenor
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::halvenor_ui::HalvenorAudioProcessorEditor;
} // namespace halvenor
