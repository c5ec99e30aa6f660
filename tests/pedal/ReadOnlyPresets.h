#pragma once

// Saving into a presets file that cannot be written, through the face's real preset bar and its real alert.

#include "pedal/PedalFace.h"
#include "tests/support/AsOrdinaryUser.h"

#include <vector>

namespace tolvane::test
{

/** What a save into a read-only presets file showed. */
struct RefusedSave
{
    bool asOrdinaryUser = false; ///< the save ran as a user the file's mode stops
    juce::File told;             ///< the file the bar's alert was given
    std::vector<juce::String> alerts; ///< the names of the alert windows then on screen
};

/** Shows `face`, saves preset `name` from its bar as an ordinary user (the superuser would write through the
    mode), lets the alert open, notes it and dismisses it. The presets file must already be read-only. */
inline RefusedSave saveIntoReadOnlyPresets(tolvane::pedal::PedalFace& face, const juce::String& name = "New")
{
    RefusedSave seen;
    face.setVisible(true);
    const auto alert = face.bar.onWriteFailure; // the shell's alert, which names the file it is given
    face.bar.onWriteFailure = [&seen, alert](const juce::File& file)
    {
        seen.told = file;
        alert(file);
    };
    {
        AsOrdinaryUser ordinary;
        seen.asOrdinaryUser = ordinary.stopped();
        if (seen.asOrdinaryUser)
            face.bar.saveUserPreset(name);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (a->isVisible())
                seen.alerts.push_back(a->getName());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    face.bar.onWriteFailure = alert;
    return seen;
}

} // namespace tolvane::test
