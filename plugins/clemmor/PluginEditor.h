#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/clemmor/GagGrid.h"
#include "plugins/clemmor/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Clemmor's colours, 32-bit ARGB: a putty body with a green display and teal accents. */
namespace clemmor_ui::col
{
inline const juce::Colour teal1{0xff8fe3db};
inline const juce::Colour teal2{0xff5fc9c0};
inline const juce::Colour teal3{0xff23615c};
inline const juce::Colour bone{0xff2e2a20};
inline const juce::Colour label{0xff3a362c};
inline const juce::Colour faint{0xff6e6858};
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour body1{0xffcabfae};
inline const juce::Colour body2{0xff8f8574};
inline const juce::Colour body3{0xff55503f};
inline const juce::Colour puttyMid{0xff4a443a};
inline const juce::Colour lcdBack{0xff101410};
inline const juce::Colour lcdInk{0xff89e08d};
} // namespace clemmor_ui::col

namespace clemmor_ui
{

/** The gag grid's seed for a user preset named `name`: h = h x 31 + c over its code points, modulo 2^32. */
std::uint32_t nameSeed(const juce::String& name) noexcept;

/** The display's loading line at `phase`: "LOADING PRESETS", one to three dots, and a cursor "_" on even
    half-seconds. */
juce::String loadingLine(float phase);

/** The width of the display's trembling bar at `phase`: 109.8 + 1.5 sin(pi phase), never below 0. */
float loadingBarWidth(float phase) noexcept;

/** The face of the cycling echo: two knobs, the gag grid, the display with the loop's state, the bypass foot
    with its lamp, the older pedals' preset bar across the top and the update chip (the shell adds the bar's
    behaviour, the foot's binding, the lettering, the veil and the chip).

    Every preset chosen, stepped to or matched gives the grid new cells; a hand-made sound keeps them. Dragging
    the grid runs the gag step: the accent turns, and with even odds the pedal starts or stops second-guessing
    (its echoes fade out). Message thread only. */
class ClemmorAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit ClemmorAudioProcessorEditor(clemmor::ClemmorAudioProcessor& processor);
    ~ClemmorAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;

    /** The preset bar's 13 colours for `accent`, from the box's and the "<" button's colours. */
    std::array<juce::Colour, 13> presetBarPalette(juce::Colour accent) const;
    /** The accent at the current hue offset (teal2 at 0). */
    juce::Colour accent() const;

    /** Turns the accent, recolours the bar, and flips the second-guess flag on an even draw. */
    void gagStep();
    /** Gives the grid the cells of the preset behind box id `id` (nothing for an id that is none). */
    void reseedFor(int id);

    /** The state line the display shows now (empty while bypassed). */
    juce::String stateLine() const;

    clemmor::ClemmorAudioProcessor& clemmorProcessor;
    std::array<tolvane::widgets::TypeableSlider, 2> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 2> knobAttachments;
    GagGrid grid;

    float hueOffset = 0.0f; ///< the accent's turn, [0, 1)
    float animPhase = 0.0f; ///< the display's clock, [0, 4)
    float lampLevel = 0.0f; ///< the lamp's smoothed level, [0, 1]
    int faceState = -2;     ///< -1 bypassed, 0..2 the stage, 3 second-guessing, 4 panicking
    int lampByte = -1;      ///< the lamp's brightness at the last tick

    /** The combo box's id of the first user preset (user preset i is 100 + i). */
    static constexpr int kUserBase = tolvane::pedal::PresetBar::kLegacyUserBase;

    /** What a tick repaints besides a change of parameter or knob (face pixels). */
    static inline const juce::Rectangle<int> kDisplayArea{78, 176, 224, 42};
    static inline const juce::Rectangle<int> kLampArea{180, 680, 20, 20};

protected:
    void layoutControls() override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;

private:
    std::array<double, 2> lastKnobValues{-1.0, -1.0};
    std::array<float, 2> lastParams{-1.0f, -1.0f}; ///< regret and panick at the last tick
    int shownId = -1; ///< the box's id at the last look, so a new preset reseeds once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClemmorAudioProcessorEditor)
};

} // namespace clemmor_ui

namespace clemmor
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::clemmor_ui::ClemmorAudioProcessorEditor;
} // namespace clemmor
