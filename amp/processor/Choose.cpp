// Choosing a library model for a slot, and the stepping order of the face's previous and next buttons.
#include "amp/processor/Choose.h"

#include "amp/library/Query.h"
#include "amp/processor/VantrelPlugin.h"

namespace vantrel
{

std::vector<std::string> stepOrder(const std::vector<LibraryEntry>& entries)
{
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const std::string& pack : query::packNames(entries))
        for (const LibraryEntry& entry : entries)
            if (entry.pack == pack)
                names.push_back(entry.name);
    return names;
}

namespace
{

/** The slot may step at all, whatever the library holds. */
bool mayStep(const VantrelProcessor& processor, Slot slot)
{
    if (slot < AmpA || slot > CabinetB)
        return false;
    return slot != CabinetB || processor.slotPaths()[AmpB].isNotEmpty();
}

bool stepsAmong(const VantrelProcessor& processor, Slot slot, const std::vector<LibraryEntry>& ofItsKind)
{
    const std::vector<std::string> order = stepOrder(ofItsKind);
    if (order.empty())
        return false;
    if (order.size() >= 2)
        return true;
    return processor.slotNames()[slot] != juce::String::fromUTF8(order.front().c_str());
}

} // namespace

bool canStep(const VantrelProcessor& processor, Slot slot)
{
    return mayStep(processor, slot) && stepsAmong(processor, slot, processor.modelLibrary().filtered(isAmpSlot(slot)));
}

bool canStep(const VantrelProcessor& processor, Slot slot, const std::vector<LibraryEntry>& listed)
{
    if (!mayStep(processor, slot))
        return false;
    return stepsAmong(processor, slot, Library::ofKind(listed, isAmpSlot(slot)));
}

bool choose(VantrelProcessor& processor, Slot slot, const juce::String& name)
{
    if (!processor.placeNamed(slot, name))
        return false;
    processor.modelLibrary().markLoaded(name.toStdString());
    return true;
}

bool choose(VantrelProcessor& processor, Slot slot, const juce::String& name, Library::Listing& after)
{
    if (!processor.placeNamed(slot, name))
        return false;
    after = processor.modelLibrary().markLoadedAndList(name.toStdString());
    return true;
}

} // namespace vantrel
