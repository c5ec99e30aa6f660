#pragma once

#include "widgets/ChipStyles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::widgets
{

/** An on/off chip: a toggle button drawn in the framework's chip parts (`ChipToggleStyle`). The owner turns on
    clicking-toggles-state, sets the text and keeps the state in step with its parameter (a button attachment);
    it hears the player through `onUserToggle`, which a state set in code never calls. Message thread only. */
class ChipToggle : public juce::Button
{
public:
    explicit ChipToggle(ChipToggleStyle style, const juce::String& name = {});

    /** Called after a click or a command message (keyboard, accessibility) changed the toggle state. */
    std::function<void()> onUserToggle;

    ChipToggleStyle style;

    /** Whether the lens is shown at the current size (room for the label plus 21.6 units). */
    bool showsLens() const;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void handleCommandMessage(int commandId) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChipToggle)
};

} // namespace tolvane::widgets
