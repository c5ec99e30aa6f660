#pragma once

#include "framework/fonts/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane
{

/** The component property that marks a component as clickable (true) or not (false) for the hand cursor.
    Set it on components that act as buttons without being `juce::Button`s, or to false to keep the arrow
    over a button. Only the component under the mouse is asked: the property is not inherited by children. */
inline constexpr const char* kClickable = "tolvane:clickable";

/** Look-and-feel mix-in that shows the pointing hand over whatever can be clicked and the arrow elsewhere,
    so that no component has to set its own cursor.

    The rule, for the component under the mouse:
    - a component that chose a cursor of its own (anything but the arrow or "use the parent's") keeps it;
    - otherwise the property `kClickable` on the component itself decides, when present;
    - otherwise buttons and combo boxes are clickable;
    - a clickable component shows the hand only while it and all its parents are enabled, else the arrow;
    - everything else gets the base look's answer.
    A combo box's own text label answers as the combo box.

    Called by JUCE on the message thread. */
template <class Base = juce::LookAndFeel_V4>
class WithHandCursor : public Base
{
public:
    using Base::Base;
    ~WithHandCursor() override = default;

    juce::MouseCursor getMouseCursorFor (juce::Component& component) override
    {
        auto base = Base::getMouseCursorFor (component);

        const auto own = component.getMouseCursor();
        if (own != juce::MouseCursor::NormalCursor && own != juce::MouseCursor::ParentCursor)
            return base;

        // A combo box's text is a label that takes the mouse; it answers as the box, so the whole box
        // shows one cursor.
        auto& target = ownerIfComboText (component);

        static const juce::Identifier clickable (kClickable);
        if (const auto* value = target.getProperties().getVarPointer (clickable))
            return handIf (static_cast<bool> (*value) && target.isEnabled());

        if (dynamic_cast<juce::Button*> (&target) != nullptr || dynamic_cast<juce::ComboBox*> (&target) != nullptr)
            return handIf (target.isEnabled()); // isEnabled() is false when any parent is disabled

        return base;
    }

private:
    static juce::Component& ownerIfComboText (juce::Component& component)
    {
        if (dynamic_cast<juce::Label*> (&component) != nullptr)
            if (auto* box = dynamic_cast<juce::ComboBox*> (component.getParentComponent()))
                return *box;
        return component;
    }

    static juce::MouseCursor handIf (bool hand)
    {
        return hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
    }
};

/** The hand-cursor look over JUCE's standard look with the embedded fonts, as most faces use it. */
using HandCursorLook = WithHandCursor<fonts::LookAndFeel>;

} // namespace tolvane
