#include "widgets/ChipRow.h"

namespace tolvane::widgets
{

TrayPaint TrayPaint::card(juce::Colour slotTint,
                          juce::Colour top,
                          juce::Colour mid,
                          juce::Colour bottom,
                          juce::Colour lamp,
                          juce::Colour litInk,
                          juce::Colour unlitInk)
{
    // On a light card the recess is only a breath of the tint, and the engraving's highlight is white.
    TrayPaint p;
    p.lip = juce::Colour(0xd9ffffff);
    p.slotTop = slotTint.withAlpha((juce::uint8)0x29);
    p.slotBottom = slotTint.withAlpha((juce::uint8)0x14);
    p.shade = juce::Colour(0x38000000);
    p.bevelDark = juce::Colour(0x66000000);
    p.bevelLight = juce::Colour(0x8cffffff);
    p.dividerDark = juce::Colour(0x40000000);
    p.dividerLight = juce::Colour(0x99ffffff);
    p.keyShadow = juce::Colour(0x4c000000);
    p.key[0] = top;
    p.key[1] = mid;
    p.key[2] = bottom;
    p.gloss = juce::Colour(0x61ffffff);
    p.edge = juce::Colour(0x73000000);
    p.lampGlow = lamp.withAlpha((juce::uint8)0x47);
    p.lampCentre = lightenedLamp(lamp);
    p.lamp = lamp;
    p.lampOff = juce::Colour(0x8c3a3c42);
    p.lampOffGlint = juce::Colour(0x80ffffff);
    p.litInk = litInk;
    p.unlitInk = unlitInk;
    p.engraveInk = juce::Colour(0xccffffff);
    return p;
}

} // namespace tolvane::widgets
