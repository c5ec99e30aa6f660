#pragma once

// The tile under each amp nameplate: the amp's control settings as label and value pairs wrapped into
// centred rows, the rig's tone line, and a click that opens the amp screen. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>
#include <vector>

namespace vantrel_ui
{

class AmpControlsTile final : public juce::Button
{
public:
    using Item = std::pair<juce::String, juce::String>; // label, value

    /** The measures that depend on `compact`. */
    struct Sizes
    {
        float titleSize, itemSize, tracking, sidePad, topPad, corner, ruleY;
    };

    AmpControlsTile();

    bool compact = false;         ///< the narrow canvas: smaller type and margins, no height fitting
    juce::Rectangle<int> target;  ///< the box the layout gives the tile
    std::vector<Item> rows;       ///< label and value pairs in display order
    std::array<float, 3> tones{}; ///< bass, mid and treble of the rig in decibels

    Sizes sizes() const;

    /** The items broken into display rows no wider than maxWidth (a lone wider item gets its own row). */
    std::vector<std::vector<Item>> wrapped(float maxWidth) const;

    /** Bounds from `target`: its box, on the wide canvas no taller than the rows need; nothing without a
        target. TOLVANE_VANTREL_QC_TILE_NO_FIT (read once) keeps the target's height. */
    void fit();

    /** "EQ  b  m  t  dB": one decimal each, halves away from zero, never "-0.0". */
    static juce::String toneLine(const std::array<float, 3>& tones);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;

private:
    float itemWidth(const Item& item) const;
    float gap() const;
};

} // namespace vantrel_ui
