#include "framework/materials/FittedText.h"

namespace tolvane::materials::fitted
{

bool readsWhole (const juce::String& text, const juce::Font& font, float width)
{
    return font.getStringWidthFloat (text) * kFitFloor <= width;
}

void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
           juce::Justification justification)
{
    g.setFont (font);
    // A text that fits is drawn exactly as plain text is, so nothing that already read whole moves.
    if (font.getStringWidthFloat (text) <= area.getWidth())
    {
        g.drawText (text, area, justification, false);
        return;
    }

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, 1,
                          kFitFloor);
    glyphs.draw (g);
}

} // namespace tolvane::materials::fitted
