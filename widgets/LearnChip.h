#pragma once

#include "framework/materials/Chips.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::widgets
{

/** The colours of a `LearnChip`: the chip palette it is drawn with, the bar's colour for the progress and the
    one for the hold bar that fills towards a long press. */
struct LearnChipStyle
{
    tolvane::materials::ChipPalette palette =
        tolvane::materials::lightCoatChips(juce::Colour(0xff15171b), juce::Colour(0xffd12b2b));
    juce::Colour accent{0xffd12b2b};
    juce::Colour holdAccent{0xff8d9097};
};

/** A chip that starts and stops a process: its owner sets the text, whether it is lit and a progress (-1 for
    none). A left click calls `onClick`; holding it for `longPressMs` calls `onLongPress` instead (the release
    after it is no click); a hold bar shows from `holdBarAfterMs` on. A right click or a Ctrl-click only calls
    `onContextMenu`.

    The long press is found by the owner's timer calling `tick` (no timer of its own). Message thread only. */
class LearnChip : public juce::Component
{
public:
    static constexpr juce::int64 longPressMs = 1000;
    static constexpr juce::int64 holdBarAfterMs = 150;

    explicit LearnChip(LearnChipStyle style = {}, const juce::String& name = {});

    LearnChipStyle style;
    std::function<void()> onClick;
    std::function<void()> onLongPress;
    std::function<void()> onContextMenu;

    void setText(const juce::String& text);
    void setLit(bool lit);
    /** 0..1 draws a bar of that share; below 0 none; above 1 a full bar. */
    void setProgress(float progress);
    const juce::String& text() const noexcept { return label; }
    bool isLit() const noexcept { return lit; }

    /** Fires `onLongPress` once a press has lasted `longPressMs` (`nowMs`: milliseconds on the clock the chip's
        presses are timed by, `juce::Time::getMillisecondCounter`, unless a test hands its own). */
    void tick(juce::int64 nowMs);
    /** Where the chip's press times come from; a test replaces it. */
    std::function<juce::int64()> clock = [] { return static_cast<juce::int64>(juce::Time::getMillisecondCounter()); };

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    juce::String label;
    bool lit = false;
    float progress = -1.0f;
    bool pressed = false;
    bool longPressDone = false;
    juce::int64 pressedAt = 0;
    float holdShare = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LearnChip)
};

} // namespace tolvane::widgets
