#include "pedal/StateCodec.h"

#include "framework/text/Nesting.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace tolvane::pedal
{
namespace
{
constexpr int kHeaderBytes = 8; // magic and length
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

/** The XML text a block carries, or an empty view when the header is not ours. The text ends at the stored
    length, the block's end or the first zero byte, whichever comes first. */
std::string_view textOf(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kHeaderBytes || juce::ByteOrder::littleEndianInt(data) != kMagic)
        return {};
    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(static_cast<const char*>(data) + 4));
    if (storedLength <= 0)
        return {};
    const char* text = static_cast<const char*>(data) + kHeaderBytes;
    const auto available = static_cast<std::size_t>(std::min(storedLength, sizeInBytes - kHeaderBytes));
    return {text, strnlen(text, available)};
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
    // JUCE's parser recurses once per level: a hostile block is measured before it is parsed.
    const std::string_view text = textOf(data, sizeInBytes);
    if (text.empty() || !tolvane::xmlNestingWithin(text))
        return false;

    const std::unique_ptr<juce::XmlElement> xml = juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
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
