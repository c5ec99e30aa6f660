#pragma once

// The second-guitarist menu: nine knobs that say how the synthetic second player follows you (delay, timing,
// tuning, attack, picking, pickup, how much is automatic, level and mix), the SPLIT chip for separate tracks,
// RESET, DONE and a close cross, on a panel over the dimmed face. Every knob is a processor parameter; the menu
// only words the values and decides which knobs are live. Message thread.

#include "amp/processor/VantrelPlugin.h"
#include "amp/looks/looks.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace vantrel_ui
{

class SecondMenu final : public juce::Component
{
public:
    static constexpr int kRows = 9;
    static constexpr const char* kIds[kRows] = {"time",   "feel", "tune",   "attack", "hand",
                                                "pickup", "auto", "levelb", "mix"};
    static constexpr const char* kLabels[kRows] = {"TIME",   "FEEL", "TUNE",  "ATTACK", "HAND",
                                                   "PICKUP", "AUTO", "LEVEL", "MIX"};
    /** Each row's knob centre relative to the menu's origin, and its drawn size. */
    static constexpr float kPlaces[kRows][2] = {{92, 240},  {194, 240}, {92, 328},  {194, 328}, {92, 416},
                                                {194, 416}, {298, 328}, {125, 574}, {255, 574}};
    static constexpr float kSizes[kRows] = {58, 58, 58, 58, 58, 58, 58, 48, 48};

    SecondMenu(vantrel::VantrelProcessor& processor, juce::LookAndFeel& knobLook, Accent accent);
    ~SecondMenu() override;

    /** Moves every element to the menu area's origin (design-canvas units). */
    void setOrigin(juce::Point<float> origin);

    /** Which knobs are live for the rig mode, "auto" and the output. */
    void refreshLive();

    /** Asks the owner for typed entry of one row. */
    void openTyped(int row);

    /** The words under row `row`'s knob for value `v`. */
    static juce::String valueText(int row, double v);

    /** Row `row`'s value box in canvas units. */
    juce::Rectangle<float> valueBox(int row) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onClose;
    std::function<void(
        juce::Slider&, juce::Rectangle<float>, const juce::String&, std::function<double(const juce::String&, bool&)>)>
        onTypeIn;

    juce::Point<float> origin;
    juce::Rectangle<float> panel{26, 125, 328, 559};
    juce::Rectangle<int> splitArea{148, 520, 84, 22}, resetArea{40, 642, 84, 22}, doneArea{256, 642, 84, 22};

    vantrel::VantrelProcessor& processor;
    Accent accent;
    std::array<TypeableSlider, kRows> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, kRows> knobAttachments;
    PillButton resetButton{"RESET"};
    PillButton doneButton{"DONE"};
    PanelCloseX closeButton;
    SplitChip splitChip;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> splitAttachment;

private:
    juce::Point<float> place(int row) const { return {origin.x + kPlaces[row][0], origin.y + kPlaces[row][1]}; }
    void reset();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SecondMenu)
};

} // namespace vantrel_ui
