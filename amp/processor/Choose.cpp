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

bool canStep(const VantrelProcessor& processor, Slot slot)
{
    if (slot < AmpA || slot > CabinetB)
        return false;
    if (slot == CabinetB && processor.slotPath[AmpB].isEmpty())
        return false;
    const std::vector<std::string> order = stepOrder(processor.library.filtered(isAmpSlot(slot)));
    if (order.empty())
        return false;
    if (order.size() >= 2)
        return true;
    return processor.slotName[slot] != juce::String::fromUTF8(order.front().c_str());
}

bool choose(VantrelProcessor& processor, Slot slot, const juce::String& name)
{
    if (!processor.loadNamed(name, slot))
        return false;
    if (slot != CabinetB)
        processor.syncRight();
    processor.requestRemeasure();
    processor.library.markLoaded(name.toStdString());
    return true;
}

} // namespace vantrel
