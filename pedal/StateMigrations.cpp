#include "pedal/StateMigrations.h"

#include <algorithm>
#include <cmath>

namespace tolvane::pedal::migrations
{
namespace
{
const juce::Identifier kIdAttribute{"id"};
const juce::Identifier kValueAttribute{"value"};
} // namespace

bool remapChoiceOnce(juce::XmlElement& root,
                     const juce::Identifier& marker,
                     juce::StringRef paramId,
                     std::span<const int> table)
{
    if (table.empty() || root.hasAttribute(marker.toString()))
        return false;

    for (auto* child : root.getChildIterator())
    {
        if (!child->hasAttribute(kIdAttribute.toString()) || child->getStringAttribute(kIdAttribute) != paramId)
            continue;

        const double stored = child->getDoubleAttribute(kValueAttribute, 0.0);
        const double whole = std::isfinite(stored) ? std::trunc(stored) : 0.0;
        const double last = static_cast<double>(table.size() - 1);
        const auto index = static_cast<std::size_t>(std::clamp(whole, 0.0, last));
        child->setAttribute(kValueAttribute, table[index]);
        return true;
    }
    return false;
}

} // namespace tolvane::pedal::migrations
