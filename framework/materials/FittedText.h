#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvane::materials
{

/** One line of text in a box too narrow for it: its glyphs keep their height and are narrowed, as far as
    `kFitFloor` of their width, so the text still reads whole; only past that floor does the text end with an
    ellipsis, so a cut never goes unseen. Keeping the height keeps the text no smaller than the captions around
    it. Message thread, inside a paint. */
namespace fitted
{
/** The narrowest share of its own width a fitted text is drawn at. */
inline constexpr float kFitFloor = 0.65f;

/** Whether `text` in `font` reads whole in `width`, narrowed at most to the floor. */
bool readsWhole (const juce::String& text, const juce::Font& font, float width);

/** Draws `text` in `font` and the context's colour in `area`, on one line with `justification`: as it is when
    it fits, narrowed when it does not, and at the floor with an ellipsis when even that is too wide. */
void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
           juce::Justification justification);
} // namespace fitted

} // namespace tolvane::materials
