#pragma once

#include "amp/engine/core/Model.h"
#include "amp/library/Library.h"
#include "amp/library/LibraryEntry.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vantrel
{

class VantrelProcessor;

/** The names of `entries` in the order the face's previous and next buttons step through them: packs ignoring
    ASCII case, single files last, and inside each group the order of `entries`. */
std::vector<std::string> stepOrder(const std::vector<LibraryEntry>& entries);

/** Whether previous and next can change the model of `slot`: never for rig B's cabinet while rig B has no amp;
    otherwise when the library holds two models of the slot's kind, or one that the slot does not already hold by
    name. Message thread. */
bool canStep(const VantrelProcessor& processor, Slot slot);

/** `canStep` over a listing of the whole library already at hand (`Library::Listing::entries`) instead of a new
    scan. */
bool canStep(const VantrelProcessor& processor, Slot slot, const std::vector<LibraryEntry>& listed);

/** Loads the library model `name` into `slot` and does what every library load needs afterwards: rig B follows
    (unless the slot is rig B's cabinet), a new alignment is asked for and the model becomes the newest of the
    "recent" chip. False when the load was refused; the reason is in the processor's `lastErrorSentence`. Message
    thread. */
bool choose(VantrelProcessor& processor, Slot slot, const juce::String& name);

/** `choose`, handing back in `after` the library as the mark of the load left it (untouched when the load was
    refused), so that whoever shows the library need not read it again. */
bool choose(VantrelProcessor& processor, Slot slot, const juce::String& name, Library::Listing& after);

} // namespace vantrel
