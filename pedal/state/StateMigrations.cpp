#include "pedal/state/StateMigrations.h"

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

int divisionIndex(double value) noexcept
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::round(value * 10.0), 0.0, 10.0));
}

int divOrderRemapIndex(int olderIndex) noexcept
{
    switch (olderIndex)
    {
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 4;
    default:
        return olderIndex;
    }
}

bool divOrderRemap(juce::XmlElement& root)
{
    if (root.hasAttribute("divOrder"))
        return false;

    juce::XmlElement* rate = nullptr;
    bool syncOn = false;
    for (auto* child : root.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("PARAM"))
            continue;
        const auto id = child->getStringAttribute(kIdAttribute);
        if (id == "rate")
            rate = child;
        else if (id == "sync")
            syncOn = child->hasAttribute(kValueAttribute.toString()) && child->getDoubleAttribute(kValueAttribute) > 0.5;
    }
    if (!syncOn || rate == nullptr)
        return false;

    const auto stored = static_cast<double>(static_cast<float>(rate->getDoubleAttribute(kValueAttribute, 0.0)));
    const int older = divisionIndex(stored);
    const int present = divOrderRemapIndex(older);
    if (present == older)
        return false;
    rate->setAttribute(kValueAttribute, present / 10.0);
    return true;
}

bool syncFromLegacyFsw(const juce::XmlElement& root)
{
    bool haveSync = false, sync = false;
    long fsw = -1;
    for (auto* child : root.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("PARAM"))
            continue;
        const auto id = child->getStringAttribute(kIdAttribute);
        if (id == "sync")
        {
            haveSync = true;
            sync = child->hasAttribute(kValueAttribute.toString()) && child->getDoubleAttribute(kValueAttribute) > 0.5;
        }
        else if (id == "fsw")
        {
            const double value = child->getDoubleAttribute(kValueAttribute, 0.0);
            fsw = std::isfinite(value) ? std::lround(std::clamp(value, -1.0e6, 1.0e6)) : 0;
        }
    }
    return haveSync ? sync : fsw == 2;
}

bool MixLaw::marked(const juce::XmlElement& root)
{
    return root.hasAttribute(kMarker);
}

void MixLaw::stamp(juce::XmlElement& root) const
{
    if (!ids.empty())
        root.setAttribute(kMarker, kMarkerValue);
}

bool MixLaw::halveUnmarked(juce::XmlElement& root) const
{
    if (ids.empty() || marked(root))
        return false;
    for (auto* child : root.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("PARAM"))
            continue;
        const auto id = child->getStringAttribute(kIdAttribute);
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            continue;
        const double value = child->hasAttribute(kValueAttribute.toString())
                                 ? halved(child->getDoubleAttribute(kValueAttribute, 0.0))
                                 : absentMix;
        child->setAttribute(kValueAttribute, value);
    }
    stamp(root);
    return true;
}

bool MixLaw::halveUnmarkedPresets(juce::XmlElement& root) const
{
    if (ids.empty() || marked(root))
        return false;
    for (auto* child : root.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("preset"))
            continue;
        for (const auto& id : ids)
        {
            const juce::Identifier attribute{id};
            const double value = child->hasAttribute(id) ? halved(child->getDoubleAttribute(attribute, 0.0)) : absentMix;
            child->setAttribute(attribute, value);
        }
    }
    stamp(root);
    return true;
}

} // namespace tolvane::pedal::migrations
