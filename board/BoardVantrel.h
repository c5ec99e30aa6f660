#pragma once

// The embedded amp as a small live card on the board.

#include "board/BoardProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace board
{

/** A card showing the embedded amp's own face: the tile keeps a private, upright face that is made visible but never
    added to a window, and snapshots its whole enclosure (`enclosure`) once the amp has settled after a change, so the
   card shows the amp's current settings at the display's pixel density. Darkened while the amp is off; a click on the
   card calls `onClick`. The card fills W / 1.28 of the width, inset by 0.14 card widths on the left, top and right; the
   margin holds the shadow and lets clicks through. Message thread only. */
class AmpTile : public juce::Component, public juce::Timer
{
public:
    explicit AmpTile(BoardProcessor& processor);
    ~AmpTile() override;

    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    /** The change watch (every 100 ms): the amp's revision and its five watched parameters. */
    void timerCallback() override;

    /** Snapshots the face's enclosure into `card` and repaints; keeps the previous card when there is nothing to
        render (no face, a card narrower than 4 pixels, or a snapshot that comes back empty). */
    void renderCard();

    /** The card rectangle in the tile's pixels. */
    juce::Rectangle<float> cardBounds() const;

    /** The area of the private face the card pictures: the amp's whole enclosure, widened to the card's
        proportions around its centre. Empty without a face. */
    juce::Rectangle<float> enclosure() const;

    /** A display as the scale choice sees it. */
    struct Screen
    {
        juce::Rectangle<int> area;
        double scale = 1.0;
    };
    /** The scale to render for: the display holding the largest part of `bounds` (ties and no overlap: the later
        one), at least 1; 2 when there are no displays. */
    static float renderScale(juce::Rectangle<int> bounds, const std::vector<Screen>& screens);

    std::function<void()> onClick;

    BoardProcessor& processor;
    /** The private face the card is a picture of; may be empty. */
    std::unique_ptr<juce::AudioProcessorEditor> face;
    /** The last picture of the face's enclosure; null until the first render. */
    juce::Image card;
    int revision = -1;
    float engaged = -1.0f, input = -1.0f, output = -1.0f, mix = -1.0f, gate = -1.0f;
    /** Ticks without change left before the next render. */
    int quietTicks = 0;
    /** The card is drawn as switched on. */
    bool engagedShown = true;
    /** Cards rendered so far (tests and diagnostics). */
    int renders = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmpTile)
};

} // namespace board
