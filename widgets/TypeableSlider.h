#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::widgets
{

/** How a knob's typing box looks and what its number means. */
struct TypedEntryStyle
{
    enum class Units
    {
        percent01,    ///< shows round(value x 100); a typed n sets n / 100 clamped to 0..1
        percentOrRaw, ///< per cent as above, or the value itself rounded when the knob's `rawEntry` is set;
                      ///< clamped to the knob's range
        raw2dp        ///< shows the value with two decimals; a typed n sets n clamped to the knob's range
    };

    Units units = Units::percent01;
    int boxWidth = 44; ///< the box is boxWidth x 18, centred in the knob (two-decimal knobs use 52)
    juce::Colour background;
    juce::Colour text;
    std::optional<juce::Colour> outline; ///< the box's outline; none leaves the look's own
};

/** A rotary knob whose value can also be typed: a double-click opens a small box over the knob showing the
    value; Return or a click elsewhere commits the typed number, Escape closes the box unchanged. The base
    slider's own double-click behaviour is replaced; dragging and the rest are `juce::Slider`'s, as the owner
    sets them up.

    A typed number that is not finite is refused: the box closes, the value stays and `onTyped` does not run.
    Message thread only. */
class TypeableSlider : public juce::Slider, private juce::TextEditor::Listener
{
public:
    explicit TypeableSlider(TypedEntryStyle style = {}, const juce::String& name = {});
    ~TypeableSlider() override;

    TypedEntryStyle style;

    /** With `percentOrRaw`: the box shows and takes the slider's own value (a knob whose range is an index). */
    bool rawEntry = false;

    /** Run after a typed value has been applied (the value was set with a synchronous notification). */
    std::function<void()> onTyped;

    /** The open typing box, or nothing. */
    std::unique_ptr<juce::TextEditor> typedEditor;

    /** The text the box opens with for the current value. */
    juce::String entryText() const;

    /** Applies the open box's number as the value and closes it (nothing when no box is open). */
    void commitTyped();

    /** Closes the open box without changing anything. */
    void cancelTyped();

    void mouseDoubleClick(const juce::MouseEvent& e) override;

private:
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    /** Takes the box out of `typedEditor` before deleting it, so a focus-loss message raised by the deletion
        finds no box. */
    void closeBox();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TypeableSlider)
};

} // namespace tolvane::widgets
