#include "pedal/state/StateCodec.h"

#include "framework/platform/SafeXml.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace tolvane::pedal
{
namespace
{
const juce::Identifier kIdAttribute{"id"};
const juce::Identifier kValueAttribute{"value"};

/** The magic JUCE's binary wrapping starts with: the characters "VC2!" as a little-endian 32-bit number. */
constexpr juce::uint32 kMagic = 0x21324356;

/** JUCE's wrapping with a text form of our choosing (`copyXmlToBinary` always writes one line). */
void wrapXml(const juce::XmlElement& xml, const juce::XmlElement::TextFormat& format, juce::MemoryBlock& destination)
{
    {
        juce::MemoryOutputStream out(destination, false);
        out.writeInt(static_cast<int>(kMagic));
        out.writeInt(0);
        xml.writeTo(out, format);
        out.writeByte(0);
    }
    // The length goes back into the header, little-endian like everything the stream wrote.
    const auto length = static_cast<juce::uint32>(destination.getSize() - 9);
    const juce::uint32 stored = juce::ByteOrder::swapIfBigEndian(length);
    std::memcpy(static_cast<char*>(destination.getData()) + 4, &stored, sizeof(stored));
}

/** A value that is not a finite number would reach the parameter as one: it gets the parameter's default. */
void defaultNonFiniteValues(juce::XmlElement& root, juce::AudioProcessorValueTreeState& tree)
{
    for (auto* child : root.getChildIterator())
    {
        if (!child->hasAttribute(kValueAttribute.toString()))
            continue;
        if (std::isfinite(child->getDoubleAttribute(kValueAttribute)))
            continue;
        if (auto* parameter = tree.getParameter(child->getStringAttribute(kIdAttribute)))
            child->setAttribute(kValueAttribute, parameter->convertFrom0to1(parameter->getDefaultValue()));
    }
}
} // namespace

void StateCodec::write(juce::AudioProcessorValueTreeState& tree,
                       const StateHooks& hooks,
                       juce::MemoryBlock& destination)
{
    const juce::ValueTree state = tree.copyState();
    if (!state.isValid())
        return;
    const std::unique_ptr<juce::XmlElement> xml = state.createXml();
    if (xml == nullptr)
        return;
    if (hooks.decorate)
        hooks.decorate(*xml);

    if (hooks.form == XmlTextForm::singleLine)
        juce::AudioProcessor::copyXmlToBinary(*xml, destination);
    else
        wrapXml(*xml, juce::XmlElement::TextFormat(), destination);
}

bool StateCodec::read(juce::AudioProcessorValueTreeState& tree,
                      const StateHooks& hooks,
                      const void* data,
                      int sizeInBytes)
{
    // A hostile block (too deep, not UTF-8, an instruction JUCE's parser loops on) is never parsed.
    const std::unique_ptr<juce::XmlElement> xml = tolvane::parseStateBlock(data, sizeInBytes);
    if (xml == nullptr)
        return false;

    // Only our own root is restored; another plug-in's block changes nothing at all.
    const juce::Identifier stateType = tree.state.getType();
    if (!xml->getTagName().equalsIgnoreCase(stateType.toString()))
        return false;
    if (hooks.accepts && !hooks.accepts(*xml))
        return false;
    xml->setTagName(stateType); // a root written in other letter case is saved back in ours

    if (hooks.migrate)
        hooks.migrate(*xml);
    defaultNonFiniteValues(*xml, tree);

    tree.replaceState(juce::ValueTree::fromXml(*xml)); // takes the tree's own lock
    if (hooks.afterReplace)
        hooks.afterReplace(*xml);
    return true;
}

} // namespace tolvane::pedal
