#pragma once

// Face suites that make a save fail and look for the one alert that tells of it; these keep that in one place.

#include "tests/support/AsOrdinaryUser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tolvane::test
{

/** The alert windows on screen now. */
inline std::vector<juce::AlertWindow*> visibleAlerts()
{
    std::vector<juce::AlertWindow*> alerts;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (a->isVisible())
                alerts.push_back(a);
    return alerts;
}

/** What a save made as an ordinary user came to. */
struct OrdinarySave
{
    bool ran = false; ///< false when the superuser could not take an ordinary identity (nothing was saved)
    juce::File told;  ///< the file the bar's failure alert was given, if any
};

/** Saves the face's current sound as `name` under an ordinary user's identity (the superuser would write
    through a read-only mode), through the bar's own failure alert, noting which file it was told of. */
template <typename Face>
OrdinarySave saveAsOrdinaryUser(Face& face, const juce::String& name)
{
    OrdinarySave result;
    const auto alert = face.bar.onWriteFailure; // the shell's alert, which names the file it is given
    face.bar.onWriteFailure = [&result, alert](const juce::File& file)
    {
        result.told = file;
        alert(file);
    };
    {
        AsOrdinaryUser ordinary;
        result.ran = ordinary.stopped();
        if (result.ran)
            face.bar.saveUserPreset(name);
    }
    face.bar.onWriteFailure = alert;
    return result;
}

} // namespace tolvane::test
