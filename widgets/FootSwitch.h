#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::widgets
{

/** The round bypass foot switch, drawn from the framework's foot-switch sprite on whole device pixels, with a
    darker disc while pressed. It keeps no state of its own: the owner decides whether a click toggles it
    (`setClickingTogglesState`) and what a click does (`onClick`, or the press hooks below).

    Message thread only. */
class FootSwitch : public juce::Button
{
public:
    /** When the press hooks run relative to the button's own handling of the mouse. */
    enum class HookOrder
    {
        hookFirst,  ///< `onPress` / `onRelease` before the button sees the press / release
        buttonFirst ///< the button first (so a toggle or `onClick` has happened), then the hook
    };

    explicit FootSwitch(const juce::String& name = {});

    HookOrder order = HookOrder::buttonFirst;

    /** When true, a right click or a Ctrl-click only calls `onContextMenu`: no press, no click, no toggle. */
    bool reservePopupClick = false;

    std::function<void()> onPress;       ///< a left press began
    std::function<void()> onRelease;     ///< that press ended (inside or outside the switch)
    std::function<void()> onContextMenu; ///< a reserved popup click

    /** Diameter of the visible switch, in component units; the sprite is clipped to it. */
    static constexpr float kDiameter = 37.78788f;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

protected:
    /** True when this press is a popup click the switch keeps for `onContextMenu`. */
    bool isReservedPopupClick(const juce::MouseEvent& e) const;

private:
    bool popupPressInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FootSwitch)
};

/** A foot switch that latches on a short press and acts as a momentary switch on a long one: a press flips
    the owner's state at once; a release more than `latchLimitMs` after the press flips it back.

    The owner supplies the state through `setOn` and `isOn` (normally a parameter). A popup click is kept
    for `onContextMenu` unless the owner clears `reservePopupClick`. */
class HoldFoot : public FootSwitch
{
public:
    explicit HoldFoot(const juce::String& name = {});

    std::function<void(bool)> setOn;
    std::function<bool()> isOn;

    /** The longest press, in milliseconds, that still latches. */
    static constexpr juce::uint32 latchLimitMs = 400;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    /** A click from the keyboard or from code (`triggerClick`) flips the state once; the mouse's own click
        does nothing here (its press already flipped it), nor does any click while the switch is held. */
    void clicked() override;

private:
    juce::Time pressedAt;
    bool holding = false;
    bool pressed = false;   // a left press is in progress
    bool releasing = false; // the button's own release, which reports a click
};

} // namespace tolvane::widgets
