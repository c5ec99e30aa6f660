#pragma once

#include "framework/cursor/WithHandCursor.h"
#include "pedal/face/PedalFace.h"
#include "plugins/pondrel/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <functional>
#include <memory>

/** Pondrel's colours, 32-bit ARGB, fixed for the life of the program. */
namespace pondrel::col
{
inline const juce::Colour body1{0xfff8f7f3};   // enclosure gradient, top-left
inline const juce::Colour body2{0xffecebe6};   // enclosure gradient, at 0.55
inline const juce::Colour body3{0xffdddcd6};   // enclosure gradient, bottom-right
inline const juce::Colour ink{0xff15171b};     // lettering, the response curve, the display's 0 dB line and marks
inline const juce::Colour inkSoft{0xff4b4e56}; // subtitle, slider scale and readouts, MIDI texts, match readout
inline const juce::Colour faint{0xff9d9fa6};   // display grid and axis labels, the sliders' 0 dB hairline
inline const juce::Colour red{0xffd12b2b};     // accent: the title rule, the learn status, the output meter
inline const juce::Colour redDeep{0xff9e1c1c}; // the power lamp's depth, the chips
inline const juce::Colour slot{0xff2a2c31};    // slider track
inline const juce::Colour ghost{0xffb3b5bb};   // input meter
inline const juce::Colour ledOff{0xff6b6d72};  // unlit lamp
inline const juce::Colour ledOn{0xffe8392f};   // lit lamp and its glow
} // namespace pondrel::col

namespace pondrel
{

/** A vertical decibel slider: a drag that comes within 0.3 dB of 0 lands on 0; a double click opens a small typed
    entry (digits, sign and point only) whose Return or loss of focus sets the value, limited to -12..+12
    (text that is no number reads 0), and whose Escape applies nothing. */
class DbSlider : public juce::Slider
{
public:
    DbSlider();
    ~DbSlider() override;

    /** Runs after a typed value was set. */
    std::function<void()> onTypedCommit;
    /** The open typed entry, while it is open. */
    std::unique_ptr<juce::TextEditor> typedEditor;

    /** A typed text as a value: its number limited to -12..+12, or 0 when it is no number. */
    static double parseTyped(const juce::String& text);
    /** Where a drag at `value` comes to rest. */
    static double snapped(double value) noexcept;

    void openTypedEntry();
    void closeTypedEntry(bool apply);

    void mouseDoubleClick(const juce::MouseEvent& e) override;
    /** The framework's drag, then the 0 dB snap. */
    void mouseDrag(const juce::MouseEvent& e) override;
};

/** The sliders' look: a dark inset track with its shadow and light line, a 0 dB mark and ticks at +-6 and
    +-12 dB, and a red 24 x 13 thumb with a light grip line; the thumb travels 7 px in from each end. */
class LookAndFeel : public tolvane::WithHandCursor<juce::LookAndFeel_V4>
{
public:
    static constexpr float kThumbRadius = 7.0f;
    void drawLinearSlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float sliderPos,
                          float minSliderPos,
                          float maxSliderPos,
                          juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;
};

/** The learn chip's text for a learn stage, a progress (0..1), whether a reference is held and whether the
    match is fresh: "GUITAR 1  37%", "GUITAR 2  100%", "MATCHED", "LEARN GUITAR 2" or "LEARN GUITAR 1". */
juce::String learnChipText(int stage, float progress, bool hasRef, bool matchedRecently);

/** The band display's status line (empty for none) for a learn stage, a progress, the last learn status and
    the milliseconds since it. */
juce::String learnStatusText(int stage, float progress, int status, juce::int64 sinceMs);

/** The preset the active slot holds, by its name and its sound: the first factory preset named `slotName` whose
    bands and level are each within 0.049 dB of `current` (with level match on), else the first such user preset
    whose match flag also agrees (its values in the store's order: seven bands, level, match), else
    "- Manual -". */
int presetIdFor(const juce::String& slotName, const Curve& current, const std::vector<tolvane::pedal::UserPreset>& users);

/** The face of the matching equaliser: eight decibel sliders (seven bands and the level), the band display with
    input and output meters, the learned targets and the active slot's response, the match and learn chips, and
    the A/B foot beside the shell's bypass foot. A right click (or Ctrl-click) on a foot opens its MIDI menu, on
    the learn chip the learn menu; the preset menu also copies one slot into the other. Factory and user presets
    go into the active slot. Message thread only. */
class PondrelAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit PondrelAudioProcessorEditor(PondrelAudioProcessor& processor);
    ~PondrelAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    /** The learn chip's click, its long press and the learn menu's choices. */
    void learnClicked();
    void learnLongPress();
    juce::PopupMenu learnMenu() const;
    void learnMenuChosen(int result, int stageWhenOpened);

    /** The MIDI menu of switch `index` as it reads now, and what a choice does with the state captured when
        the menu opened. */
    juce::PopupMenu midiMenu(int index) const;
    void midiMenuChosen(int index, int result, bool learningWhenOpened);

    /** Copies the active slot into the other one. */
    void copyActiveSlot();

    PondrelAudioProcessor& pedal;
    LookAndFeel look;
    std::array<DbSlider, 8> sliders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> sliderAttachments;
    /** MATCH: a latching chip that lights red while on. */
    tolvane::widgets::ChipToggle matchChip{
        {tolvane::materials::lightCoatChips(col::ink, col::red), tolvane::widgets::ChipToggleStyle::Form::chipButton},
        tolvane::pedal::idText(Param::match)};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> matchAttachment;
    tolvane::widgets::LearnChip learnChip;
    tolvane::widgets::HoldFoot abFoot{"foot:ab"};
    /** The "CHANNEL A / CHANNEL B" row on "ab"; empty when the tree has no "ab". */
    std::unique_ptr<tolvane::widgets::SegChip> abChip;

protected:
    void layoutControls() override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override { return {&abFoot}; }
    tolvane::materials::Face enclosure() const override;

private:
    void paintDisplay(juce::Graphics& g);
    void showMidiMenu(int index, juce::Component& target);
    void showLearnMenu();
    void refreshLearnChip();

    /** The face's own design, rebuilt when the engine's rate changes, so a paint never reads one being rebuilt. */
    Design design;
    double designRate = 0.0;

    // What the last tick saw, to repaint only what changed.
    std::array<float, 14> lastLevels{};
    int lastStage = -1, lastStatus = -1, lastVersion = -1, lastSlot = -1, lastProgressStep = -1;
    bool lastStatusShown = false;
    bool lastHasRef = false;
    std::array<long, kBands + 2> lastCurve{}; ///< bands and level in tenths of a dB, then the match switch

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PondrelAudioProcessorEditor)
};

} // namespace pondrel

namespace pondrel
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::pondrel::PondrelAudioProcessorEditor;
} // namespace pondrel
