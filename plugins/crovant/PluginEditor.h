#pragma once

#include "framework/cursor/WithHandCursor.h"
#include "framework/materials/Chips.h"
#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/crovant/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Crovant's colours, 32-bit ARGB: a light grey pedal with blue accents. */
namespace crovant::col
{
inline const juce::Colour body1{0xFFF8F7F3};
inline const juce::Colour body2{0xFFECEBE6};
inline const juce::Colour body3{0xFFDDDCD6};
inline const juce::Colour ink{0xFF15171B};        // lettering, the active curve, the slot letter
inline const juce::Colour inkSoft{0xFF4B4E56};    // subtitle, readouts, MIDI lines
inline const juce::Colour faint{0xFF9D9FA6};      // the graph's grid and axis labels
inline const juce::Colour accent{0xFF0070E6};     // underline, operating point, gain-reduction bar
inline const juce::Colour accentDeep{0xFF00519F}; // knob cap, power lamp
inline const juce::Colour ghost{0xFFB3B5BB};      // the curve of the slot not in use
inline const juce::Colour ledOff{0xFF6B6D72};
inline const juce::Colour ledOn{0xFF2F8BFF};
inline const juce::Colour pointer{0xFFFFF4F0};
} // namespace crovant::col

namespace crovant
{

/** Crovant's own knob: a knurled black skirt with a blue cap, a fixed notch at twelve o'clock and a white
    pointer. */
class LookAndFeel : public tolvane::WithHandCursor<juce::LookAndFeel_V4>
{
public:
    void drawRotarySlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float sliderPos,
                          float startAngle,
                          float endAngle,
                          juce::Slider& slider) override;
};

} // namespace crovant

namespace crovant_ui
{

/** What the learn chip shows of the learning of the player's level; the face's timer fills it from the
    processor and hands it to the chip. */
struct LearnChipText
{
    bool listening = false;
    float progress = 0.0f;
    juce::String confirmText;
    juce::String idleText{"LEARN YOUR LEVEL"};

    /** The listening text with its per cent, else the confirmation, else the idle text. */
    juce::String text() const;
    /** Lit while a confirmation shows. */
    bool lit() const { return confirmText.isNotEmpty(); }
    /** The progress bar while listening; -1 (none) otherwise. */
    float bar() const { return listening ? progress : -1.0f; }
};

/** The palette of the face's chips: light chips inked in the face's ink, lit in its accent. */
tolvane::materials::ChipPalette chipPalette();

/** The value text of knob `index` (0 sustain .. 5 level) at `value`, as the face's readouts show it. */
juce::String readoutText(int index, float value);

/** The level text of the learn chip: `refDb` rounded to the nearest whole number, ties to even ("-12"). */
juce::String roundedLevel(float refDb);

/** The window display's static curve for a setting at the player's level `refDb` with make-up `makeupDb`
    (already chosen by the caller): 73 points from -60 to 0 dB input, in face units. */
juce::Path transferCurvePath(const crovant::Setting& s, float refDb, float makeupDb);

/** Everything the face draws from the processor and the parameters, as the state key reads it. */
struct StateKeyInputs
{
    bool bypass = false, ab = false, autoMakeup = false;
    float ratio = 0.0f;
    int midiLearnCount = 0;
    std::array<float, 6> knobs{}; ///< the six knob parameters in table order
    crovant::Setting inactive;    ///< the slot not in use
    int midiLearnTarget = 0;      ///< 0 none, 1 bypass, 2 A/B
    int learnState = 0;
    bool confirming = false; ///< a learned level was set less than 3 s ago
    bool refLearned = false;
    float progress = 0.0f; ///< the learn chip's
    float refDb = -18.0f;
};

/** A 32-bit signature that changes whenever anything in `in` changes: integer terms combined by exclusive or,
    products wrapping around. */
std::uint32_t faceStateKey(const StateKeyInputs& in);

/** The face of the Crovant leveller: six knobs, the A/B and ratio chip rows, the AUTO chip, the learn chip,
    the window display (the static curves of both slots, the operating point and the gain-reduction meter),
    the A/B foot switch and the MIDI lines under both feet (the shell adds the preset bar, the power lamp, the
    bypass foot switch, the lettering and the veil).

    A tap on the A/B foot switch latches the other slot; a hold of more than 400 ms switches only while held.
    A right click (or Control-click) on either foot opens its MIDI menu and switches nothing.
    Message thread only. */
class CrovantAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit CrovantAudioProcessorEditor(crovant::CrovantAudioProcessor& processor);
    ~CrovantAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    /** The MIDI menu of foot `target` (0 bypass, 1 A/B): item 1 learns or cancels, item 2 clears. */
    juce::PopupMenu midiMenu(int target) const;
    /** Shows it at `anchor`; the answer goes to `midiMenuChosen`. */
    void showMidiMenu(int target, juce::Component& anchor);
    /** Acts on a MIDI menu answer; `wasLearning` is whether the target was armed when the menu opened. */
    void midiMenuChosen(int target, bool wasLearning, int result);

    /** Copies slot `from`'s setting and name into the other slot ("Copy A to B" / "Copy B to A"), pushing it
        onto the parameters when that slot is active. */
    void copySlot(int from);

    tolvane::materials::Face enclosure() const override;

    /** The box entry the active slot holds: the first factory row, else the first user preset, with the slot's
        name and its sound (floats within 1e-6, ratio and auto make-up equal); else "- Manual -". */
    int presetIdForSlot() const;

    crovant::CrovantAudioProcessor& crovantProcessor;
    crovant::LookAndFeel look;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    /** The "ab" and "ratio" chip rows; empty when the tree lacks the parameter. */
    std::unique_ptr<tolvane::widgets::SegChip> abChip, ratioChip;
    /** AUTO make-up: a latching chip, lit in the accent while on. */
    tolvane::widgets::ChipToggle autoChip{{chipPalette(), tolvane::widgets::ChipToggleStyle::Form::chipButton},
                                          "AUTO"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoAttachment;
    tolvane::widgets::LearnChip learnChip;
    /** What the learn chip showed at the last tick. */
    LearnChipText learnText;
    tolvane::widgets::HoldFoot abFoot{"foot:ab"};

    int stateKey = -1;
    float lastGainReductionDb = 0.0f;
    float lastInputPeakDb = 200.0f;

    /** The window display's area on the face (what a meter movement repaints). */
    static inline const juce::Rectangle<int> kWindowArea{46, 166, 289, 73};

protected:
    void layoutControls() override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&abFoot}; }

private:
    void paintWindow(juce::Graphics& g);
    int computeStateKey() const;
    void selectPresetForSlot();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CrovantAudioProcessorEditor)
};

} // namespace crovant_ui

namespace crovant
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::crovant_ui::CrovantAudioProcessorEditor;
} // namespace crovant
