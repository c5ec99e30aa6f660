#pragma once

#include "framework/materials/Chips.h"

namespace tolvane::widgets
{

/** How far a chip row's label keeps from each side of its segment, so two neighbours' labels, a divider or the
    lit key's round end never touch it; a label wider than what is left is fitted into it. */
inline constexpr float kSegmentLabelMargin = 1.5f;

/** How a `ChipToggle` is drawn: its form and the chip palette it is drawn in. */
struct ChipToggleStyle
{
    enum class Form
    {
        lensChip,  ///< a slot with the key raised while on, a lens beside the label when there is room
        chipButton ///< the framework's latching chip button: flat and engraved while off, its lamp colour lit
    };

    materials::ChipPalette palette;
    Form form = Form::lensChip;
};

/** The alphas of the hairlines and engraving that the palette's dark flag selects. */
struct ChipAlphas
{
    juce::uint8 dividerDark, dividerLight, engraving;

    static constexpr ChipAlphas of(const materials::ChipPalette& palette) noexcept
    {
        return palette.dark ? ChipAlphas{0x8c, 0x0f, 0x14} : ChipAlphas{0x40, 0x99, 0xcc};
    }
};

/** A chip row drawn from the framework's chip parts in one palette: one slot, the key on the lit segment, a
    lens under every segment, and engraved labels on the unlit ones. The palette's dark flag picks the alphas of
    the dividers and of the engraving. */
struct DetailPaint
{
    materials::ChipPalette palette =
        materials::lightCoatChips(juce::Colour(0xff15171b), juce::Colour(0xffd12b2b));

    // A divider's two strokes and the light pass under an unselected label, as the palette's coat wants them.
    juce::Colour dividerDark() const noexcept
    {
        return juce::Colours::black.withAlpha(ChipAlphas::of(palette).dividerDark);
    }
    juce::Colour dividerLight() const noexcept
    {
        return juce::Colours::white.withAlpha(ChipAlphas::of(palette).dividerLight);
    }
    juce::Colour labelShadow() const noexcept
    {
        return juce::Colours::white.withAlpha(ChipAlphas::of(palette).engraving);
    }
};

/** Draws a detail chip row of `count` segments labelled `items` in a `width` x `height` component, segment
    `selected` lit (none when it lies outside the row). Message thread, inside a paint. */
void paintDetailRow(juce::Graphics& g,
                    const DetailPaint& paint,
                    const juce::StringArray& items,
                    int count,
                    int selected,
                    int width,
                    int height);

/** The same row with every segment whose bit is set in `litMask` lit (bit 0 the first segment): two lit
    neighbours show as one run of keys, with no divider between them. */
void paintDetailRowLit(juce::Graphics& g,
                       const DetailPaint& paint,
                       const juce::StringArray& items,
                       int count,
                       unsigned litMask,
                       int width,
                       int height);

} // namespace tolvane::widgets
