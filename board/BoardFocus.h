#pragma once

// The overlay that shows one pedal, or the embedded amp's face, large over the board.

#include "board/BoardProcessor.h"
#include "board/BoardTile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace board
{

/** One pedal (a second `BoardTile` of it, in focus mode) or the amp's face, shown large over a darkened board with
    a way back in the top-left corner. Closes on Escape or a plain click on its background; hiding it releases the
    tile or face, so every opening builds them fresh. Sizes scale with u = height / 700. Message thread only. */
class BoardFocus : public juce::Component
{
public:
    explicit BoardFocus(BoardProcessor& processor);
    ~BoardFocus() override;

    void mouseUp(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    /** Shows pedal `pedal` (0 to 7) large, replacing the amp face or an earlier tile. */
    void showEngine(int pedal);

    /** Shows `face` (the amp's face) large, replacing a tile or an earlier face. */
    void showAmp(std::unique_ptr<juce::Component> face);

    /** The box of the way-back label ("❮  B O A R D") and its font height; the shadow sits 1 u lower. */
    juce::Rectangle<float> labelBox() const;
    float labelHeight() const;

    /** Asks the owner to hide the view. */
    std::function<void()> onClose;
    /** After the pin of the shown pedal was toggled, with its index. */
    std::function<void(int pedal)> onPinChanged;

    BoardProcessor& processor;
    /** The pedal shown large; may be empty. */
    std::unique_ptr<BoardTile> tile;
    /** The amp's face, handed in by the editor; may be empty. At most one of the two exists. */
    std::unique_ptr<juce::Component> ampFace;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardFocus)
};

} // namespace board
