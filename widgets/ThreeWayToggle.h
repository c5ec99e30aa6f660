#pragma once

#include "widgets/ChipRow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::widgets
{

/** A three-position toggle bound to a choice parameter: a row of three chip cells whose chosen cell is a raised
    key (drawn as a `DetailPaint` row, or as a `TrayPaint` tray). The toggle follows its parameter, whoever
    changes it (a click, a preset, the host, a restored state); a click on another cell writes that choice as
    one complete gesture, and a click on the chosen cell sends nothing.

    The owner fills `items` (three labels), binds the parameter, sets the bounds and the alpha. With
    `thirdSegmentPalette` set, a detail row takes that palette while its third cell is chosen. Unbound, a
    click moves the key itself. Message thread only (a change made on another thread reaches the toggle
    through the attachment's asynchronous update). */
class ThreeWayToggle : public ChipRow
{
public:
    explicit ThreeWayToggle(DetailPaint paint);
    explicit ThreeWayToggle(TrayPaint paint);
    ~ThreeWayToggle() override;

    /** Follows `parameter` from now on: its value, rounded half away from zero and limited to 0..2, becomes
        `selected` at once and on every later change. */
    void bind(juce::RangedAudioParameter& parameter);

    /** Called after the parameter moved the key (the owner repaints what shows the choice). */
    std::function<void()> onParameterChange;
    /** Called after a click on another cell, with that cell's index. */
    std::function<void(int)> onChange;

    /** The palette of the whole row while the third cell is chosen (an accent for the last position). */
    std::optional<materials::ChipPalette> thirdSegmentPalette;

    /** The cell of a value in the parameter's own units: rounded half away from zero, limited to 0..2; 0 for a
        value that is not finite. */
    static int cellOf(float value) noexcept;

    void paint(juce::Graphics& g) override;

protected:
    void segmentClicked(int index, bool changed) override;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ThreeWayToggle)
};

} // namespace tolvane::widgets
