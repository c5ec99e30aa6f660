#pragma once

// The status line above POWERED BY TONE3000: the error sentence in the error ink, else the success note in bold
// accent, else (over a tone's playable captures) how to hear and keep them. At most two lines. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel_ui
{

class T3KPanel;

struct T3KStatusLine
{
    /** The status line in `panel.statusArea`, then POWERED BY TONE3000 in `panel.poweredArea`. */
    static void paint(T3KPanel& panel, juce::Graphics& g);
};

} // namespace vantrel_ui
