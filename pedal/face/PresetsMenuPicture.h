#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::pedal::menu_picture
{

/** Where a picture of the open presets menu goes: the file, or why none will be written. */
struct Target
{
    juce::File file;     ///< empty when refused
    juce::String refusal; ///< "" when `file` is set
};

/** Checks a path given from outside: only an absolute path naming an existing regular file (not a link) or a
    new file in an existing folder is taken. */
Target check(const juce::String& path);

/** When TOLVANE_PRESETS_MENU_PNG is set, writes `face` with its children (the open menu among them) at scale 2
    to the path it names, or says on standard error in one line why not. True only when a picture was written.
    Message thread. */
bool takeIfAsked(juce::Component& face);

} // namespace tolvane::pedal::menu_picture
