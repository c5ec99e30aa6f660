#pragma once

// The tray imports on a job thread and finishes on the message thread: a test waits for it by running the loop.

#include "amp/ui/LibraryTray.h"

#include <gtest/gtest.h>

namespace vantrel::test
{

/** Starts the tray's import of `files` and runs the message loop until it has finished (at most half a minute). */
inline void importAndWait(vantrel_ui::LibraryTray& tray, const juce::Array<juce::File>& files)
{
    tray.importChosen(files);
    for (int i = 0; i < 3000 && tray.importing(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(tray.importing()) << "the import did not finish";
}

} // namespace vantrel::test
