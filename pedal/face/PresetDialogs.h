#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::pedal
{

/** The preset bar's dialogs: small asynchronous alert windows without an icon, deleted when dismissed. The
    first button answers 1 and takes the Return key; "Cancel" answers 0 and takes Escape. Each answer reaches
    its action only while `owner` (the face) still exists. Message thread only. */
namespace PresetDialogs
{
/** "Save preset" with `message`, a field "name" holding `initial`; `onSave` gets the trimmed name ("Untitled"
    when blank, or no call at all when `blankSavesNothing`). */
juce::AlertWindow* showSave(juce::Component& owner,
                            std::function<void(const juce::String&)> onSave,
                            const juce::String& initial = "My preset",
                            bool blankSavesNothing = false,
                            const juce::String& message = "Name this preset - it appends to your User list.");

/** `Replace "<name>"?`: asked before a new preset takes the name of one the player already has. */
juce::AlertWindow* confirmReplace(juce::Component& owner, const juce::String& name, std::function<void()> onReplace);

/** `Delete "<name>"?` with "Delete" and "Cancel". */
juce::AlertWindow* confirmDelete(juce::Component& owner, const juce::String& name, std::function<void()> onDelete);

/** "Delete all user presets?", telling how many ("1 preset", "2 presets") will go. */
juce::AlertWindow* confirmDeleteAll(juce::Component& owner, int count, std::function<void()> onDelete);

/** The message of `confirmDeleteAll`. */
juce::String deleteAllMessage(int count);

/** The name a save dialog's text gives: trimmed, "Untitled" when blank. */
juce::String savedName(const juce::String& typed);
} // namespace PresetDialogs

} // namespace tolvane::pedal
