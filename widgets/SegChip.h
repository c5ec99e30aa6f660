#pragma once

#include "framework/materials/Chips.h"
#include "widgets/ChipRow.h"
#include "widgets/ChipStyles.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::widgets
{

/** A row of chips bound to a choice (or switch) parameter: the selected chip is a raised key with a lit lens,
    the others are engraved with dark lenses. The parameter's value, rounded (halves away from zero) and limited
    to the labels, is the selected chip, from construction on; a click sets the chip under the pointer on the
    parameter as one complete gesture, then calls `onChange`, even when the choice did not change. A form of its
    own (a row that lights pairs) derives from it and says what a click writes and what a value lights.

    Message thread only (the attachment brings the parameter's changes there). */
class SegChip : public juce::Component
{
public:
    SegChip(juce::RangedAudioParameter& parameter, std::vector<juce::String> labels, DetailPaint paint = {});
    /** A row drawn as the tray of `TrayPaint` (a slot, a raised key, a lamp under every chip). */
    SegChip(juce::RangedAudioParameter& parameter, std::vector<juce::String> labels, TrayPaint paint);
    ~SegChip() override;

    /** A row on the parameter `id` of `tree`, added to `owner` and made visible; empty when there is no such
        parameter. */
    static std::unique_ptr<SegChip> addTo(juce::Component& owner,
                                          juce::AudioProcessorValueTreeState& tree,
                                          const juce::String& id,
                                          std::vector<juce::String> labels,
                                          DetailPaint paint);
    /** The same, drawn as a tray. */
    static std::unique_ptr<SegChip> addTo(juce::Component& owner,
                                          juce::AudioProcessorValueTreeState& tree,
                                          const juce::String& id,
                                          std::vector<juce::String> labels,
                                          TrayPaint paint);

    /** Called after a click has set the parameter. */
    std::function<void()> onChange;

    DetailPaint paintStyle;
    /** Set: the row is drawn as this tray instead of from `paintStyle`. */
    std::optional<TrayPaint> trayPaint;

    const std::vector<juce::String>& labels() const noexcept { return labelList; }
    /** Replaces the labels (the selection is limited to them again) and repaints. */
    void setLabels(std::vector<juce::String> labels);

    /** The chip shown selected. */
    int selected() const noexcept { return chosen; }

    /** The chip a click at x (component units) picks: x over the width of one chip, truncated and limited. */
    int indexAt(float x) const noexcept;

    /** The chip a parameter value shows: rounded, halves away from zero, limited to the labels (below 0 is 0). */
    static int indexForValue(float value, int labelCount) noexcept;

    /** A chip whose label is drawn faded (unavailable), or -1; the tray form only. */
    int dimmedIndex = -1;

    /** Chips lit together, one bit each from the left (bit 0 the first); 0 lights `selected()` alone. Two lit
        neighbours show as one run of keys, with no divider between them. */
    unsigned litSet() const noexcept { return lit; }
    /** Whether chip `index` is drawn lit. */
    bool isLit(int index) const noexcept;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

protected:
    /** The value a click on chip `index` writes; the plain row writes the index. */
    virtual float valueForClick(int index) { return static_cast<float>(index); }
    /** Shows the parameter's `value`; the plain row lights the chip `indexForValue` gives. */
    virtual void show(float value);
    /** Lights the chips of `mask` together (0: `selected()` alone) and repaints when that changes. */
    void light(unsigned mask);
    /** Shows the parameter's value again, through `show` (a derived row calls it once it is built). */
    void follow() { attachment.sendInitialUpdate(); }
    /** Set: a click that leaves the parameter as it was still sends its begin and end (an empty gesture). */
    bool gestureWhenUnchanged = false;

    int chosen = 0;

private:
    std::vector<juce::String> labelList;
    unsigned lit = 0;
    float lastValue = 0.0f;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SegChip)
};

} // namespace tolvane::widgets
