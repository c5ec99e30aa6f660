#pragma once

#include "framework/materials/Chips.h"
#include "widgets/ChipStyles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tolvane::widgets
{

/** How a chip row behaves on a click. */
struct ChipRowBehaviour
{
    bool repaintOnSameClick = false; ///< a click on the selected segment still repaints
    int fixedSegments = 0;           ///< more than 0: the row is cut into this many segments whatever the labels
    bool clickable = true;           ///< shows the pointing hand and takes clicks
};

/** The drawn tray: a rounded recess with a raised lit key on the selected segment and a small lamp under
    every segment. Fill it from one of the presets. */
struct TrayPaint
{
    juce::Colour lip;                   ///< the fine outer rim under the tray
    juce::Colour slotTop, slotBottom;   ///< the recess gradient
    juce::Colour shade;                 ///< the inner shadow at the top of the recess
    juce::Colour bevelDark, bevelLight; ///< the recess edge, dark top-left to light bottom-right
    juce::Colour dividerDark, dividerLight;
    juce::Colour keyShadow;
    juce::Colour key[3];                       ///< the lit key's gradient: top, at 0.45, bottom
    juce::Colour gloss;                        ///< the key's top highlight
    juce::Colour edge;                         ///< the key's outline
    juce::Colour lampGlow, lampCentre, lamp;   ///< the lit lamp: glow, centre and edge
    juce::Colour lampOff, lampOffGlint;        ///< an unlit lamp and its reflection
    juce::Colour litInk, unlitInk, engraveInk; ///< label on the key, engraved label, and the engraving's light edge
    /** The lit lamp's gradient runs straight out from its centre to its right end instead of round it. */
    bool linearLamp = false;

    /** The ember tray: the key in top/mid/bottom, the recess and unlit lamps in the mid colour's hue (hue 0, a
        dark red-brown, for a grey mid colour), the lamp lit in the mid colour with a lightened centre. */
    static TrayPaint
    ember(juce::Colour top, juce::Colour mid, juce::Colour bottom, juce::Colour litInk, juce::Colour unlitInk);

    /** The light card tray: a pale lip, the recess in `slotTint` at alpha 0x29 to 0x14, soft shade and rim,
        the key in top/mid/bottom, the lamp lit in `lamp` with a lightened centre, unlit lamps grey with a
        light lip, the unlit labels in `unlitInk` over a white engraving. For faces on a light card. */
    static TrayPaint card(juce::Colour slotTint,
                          juce::Colour top,
                          juce::Colour mid,
                          juce::Colour bottom,
                          juce::Colour lamp,
                          juce::Colour litInk,
                          juce::Colour unlitInk);

    /** A lamp centre: each of red, green and blue c becomes 255 - 0.5263158 x (255 - c), truncated. */
    static juce::Colour lightenedLamp(juce::Colour c) noexcept;
};

/** A row of labelled segments of which one is selected. The owner fills `items` and `tips`, sets `selected`
    directly (no callback) to follow its parameter and repaints; a click picks the segment under the mouse.
    What a click then does is the form's: see `SegSelector`. Message thread only. */
class ChipRow : public juce::Component, public juce::TooltipClient
{
public:
    explicit ChipRow(TrayPaint paint, ChipRowBehaviour behaviour = {});
    /** A row drawn from the framework's chip parts instead of the tray (`paintDetailRow`). */
    explicit ChipRow(DetailPaint paint, ChipRowBehaviour behaviour = {});

    /** Sees a click first, with the index under the mouse; returning true consumes the click. */
    std::function<bool(int)> interceptClick;

    juce::StringArray items; ///< segment labels, left to right
    juce::StringArray tips;  ///< tooltip of each segment by index; may be shorter than `items`
    int selected = 0;        ///< the selected segment
    int dimmedIndex = -1;    ///< a segment whose label is drawn faded (unavailable), or -1
    /** Segments lit together, one bit each from the left (bit 0 the first); 0 lights `selected` alone. Two lit
        neighbours show as one run of keys, with no divider between them. */
    unsigned litSet = 0;
    /** Whether segment `index` is drawn lit. */
    bool isLit(int index) const noexcept;

    TrayPaint paintStyle;
    ChipRowBehaviour behaviour;
    /** When set, the row is drawn in these chip parts and `paintStyle` is not used. */
    std::optional<DetailPaint> detailPaint;

    /** The number of segments: `behaviour.fixedSegments` when set, else the number of items. */
    int segmentCount() const noexcept;

    /** The segment a click at x (component units) picks, clamped into the row; -1 without segments. */
    int indexAt(float x) const noexcept;

    /** The tooltip at a point of the row: the tip of the segment there, or empty. */
    juce::String tooltipAt(juce::Point<float> position) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    juce::String getTooltip() override;

protected:
    /** A click picked `index`; `changed` tells whether `selected` moved to it. */
    virtual void segmentClicked(int index, bool changed) = 0;

private:
    void paintTray(juce::Graphics& g, const TrayPaint& p, int n) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChipRow)
};

/** The owner-driven chip row: a click on another segment selects it, repaints and calls `onChange` with the
    new index; a click on the selected one changes nothing. */
class SegSelector : public ChipRow
{
public:
    explicit SegSelector(TrayPaint paint, ChipRowBehaviour behaviour = {});
    explicit SegSelector(DetailPaint paint, ChipRowBehaviour behaviour = {});

    /** Told after a click changed the selection, with the new index. */
    std::function<void(int)> onChange;

protected:
    void segmentClicked(int index, bool changed) override;
};

} // namespace tolvane::widgets
