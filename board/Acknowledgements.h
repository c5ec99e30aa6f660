#pragma once

// The viewer of the notices of the libraries the program is built on.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace board
{

/** The notices of the libraries the program is built on, over the whole board: a dark surround, a panel with the
    title and "Done", and the text in monospaced lines wrapped by the viewer itself to whole columns and drawn only
    where visible. The text is loaded once, the first time the viewer is shown, and keeps its scroll position across
    hide and show. Closes on Escape, "Done" or a click outside the text. Message thread only. */
class Acknowledgements : public juce::Component
{
public:
    Acknowledgements();
    ~Acknowledgements() override;

    void mouseUp(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    /** Asks the owner to close the viewer. */
    std::function<void()> onClose;

    /** The panel in the viewer's pixels. */
    juce::Rectangle<int> panel() const;

    /** `source` wrapped to `columns`: breaks at the last space that fits (the spaces there dropped), words longer
        than the width cut hard, a line's indentation kept on its first display line only. */
    static juce::StringArray wrap(const juce::StringArray& source, int columns);
    /** The first and last display line (inclusive) touching a clip from `clipTop` down `clipHeight` pixels. */
    static juce::Range<int> visibleLines(int clipTop, int clipHeight, int lineHeight, int lineCount);

    /** The text component in the viewport; null until the first show. */
    juce::Component* text() const { return lines.get(); }
    /** The lines as wrapped for the current width (empty before the first show). */
    juce::StringArray displayLines() const;
    /** Columns the text was last wrapped for; -1 before the first wrap. */
    int wrapColumns() const;

    juce::Viewport viewport;
    juce::TextButton done{"Done"};
    bool loaded = false;
    /** Loads counted (tests: the text is loaded once). */
    int loads = 0;

private:
    std::unique_ptr<juce::Component> lines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Acknowledgements)
};

} // namespace board
