#pragma once

// What the faces that read a file of the player's share: one file chooser at a time, an answer that reaches the
// face only while it exists, and a small notice over the face. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tolvane::pedal
{

/** Opens a chooser for one existing file, kept in `holder` (replacing the one opened before, whose answer then
    never comes), and hands its result to `answer`: an empty file when the player cancelled. */
inline void chooseOneFile(std::unique_ptr<juce::FileChooser>& holder,
                          const juce::String& title,
                          const juce::File& start,
                          const juce::String& patterns,
                          std::function<void(const juce::File&)> answer)
{
    holder = std::make_unique<juce::FileChooser>(title, start, patterns);
    holder->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                        [answer = std::move(answer)](const juce::FileChooser& chooser)
                        { answer(chooser.getResult()); });
}

/** An answer that calls `face`'s `method` with the chosen file while the face exists, and does nothing after. */
template <typename Face>
std::function<void(const juce::File&)> whileFaceExists(Face& face, void (Face::*method)(const juce::File&))
{
    juce::Component::SafePointer<Face> self(&face);
    return [self, method](const juce::File& file)
    {
        if (self != nullptr)
            (self.getComponent()->*method)(file);
    };
}

/** A small notice with an OK button, centred over `over`; it deletes itself when dismissed and needs nothing of
    the face afterwards. */
inline void showNotice(juce::Component& over, const juce::String& title, const juce::String& message)
{
    auto* alert = new juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon);
    alert->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::escapeKey));
    alert->centreAroundComponent(&over, alert->getWidth(), alert->getHeight());
    alert->enterModalState(true, nullptr, true);
}

} // namespace tolvane::pedal
