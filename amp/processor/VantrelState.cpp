// The saved state: the session tree (parameters, slots, knob texts, current preset), its block for the host, and
// bringing a tree back.
#include "amp/processor/VantrelPlugin.h"

#include "amp/engine/knobs/Knobs.h"
#include "framework/text/XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace vantrel
{
namespace
{
constexpr const char* kPreviewNotKeptNamed = " was a preview, not kept. ";
constexpr const char* kPreviewNotKept = "A preview was not kept. ";
constexpr const char* kFindItInToneShop = "Find it in TONE3000.";
constexpr const char* kCannotOpen = "That file could not be opened.";

const juce::Identifier kIdProperty{"id"};
const juce::Identifier kValueProperty{"value"};

/** A saved path is opened only when it is absolute and names a regular file (a link to one counts): a FIFO would
    block the message thread on open, a device or a folder is no model. Missing files go to the loader, which has
    its own sentence for them. */
enum class SavedPath
{
    regular,
    missing,
    refused
};

SavedPath classifySavedPath(const juce::String& path)
{
    if (!juce::File::isAbsolutePath(path))
        return SavedPath::refused;
    struct stat info
    {
    };
    if (::stat(path.toRawUTF8(), &info) != 0)
        return SavedPath::missing;
    return S_ISREG(info.st_mode) ? SavedPath::regular : SavedPath::refused;
}

/** The XML of a state block as `copyXmlToBinary` writes it (magic number, little-endian text length, text, a zero
    byte), read like `getXmlFromBinary` reads it, but only when JUCE's parser can take the text safely (valid UTF-8,
    not nested too deep, no processing instruction inside the root). */
std::unique_ptr<juce::XmlElement> stateXml(const void* data, int sizeInBytes)
{
    constexpr std::uint32_t kMagic = 0x21324356; // "VC2!"
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != kMagic)
        return nullptr;
    const auto declared = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (declared <= 0)
        return nullptr;
    std::string_view text(static_cast<const char*>(data) + 8,
                          static_cast<std::size_t>(std::min(sizeInBytes - 8, static_cast<int>(declared))));
    text = text.substr(0, text.find('\0')); // JUCE's text ends at a zero byte
    if (!tolvane::xmlTextParsable(text))
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

/** The knob state text of a rig's amp, or "" when the amp has no knobs, the values do not match them or the slot
    plays a preview. */
juce::String knobText(const std::vector<KnobSpec>& specs, const std::vector<float>& values, bool previewing)
{
    if (specs.empty() || values.size() != specs.size() || previewing)
        return {};
    return juce::String::fromUTF8(knobStateText(specs, values).c_str());
}
} // namespace

void VantrelProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ValueTree tree = sessionTree();
    if (!tree.isValid())
        return;
    if (const std::unique_ptr<juce::XmlElement> xml = tree.createXml())
        copyXmlToBinary(*xml, destData);
}

void VantrelProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;
    if (const std::unique_ptr<juce::XmlElement> xml = stateXml(data, sizeInBytes))
    {
        const juce::ValueTree tree = juce::ValueTree::fromXml(*xml);
        if (tree.isValid())
            restoreTree(tree);
    }
}

juce::ValueTree VantrelProcessor::sessionTree()
{
    juce::ValueTree tree = parameters.copyState();
    if (!tree.isValid())
        return tree;

    for (int slot = AmpA; slot <= CabinetB; ++slot)
    {
        const PreviewInfo& previewed = preview[static_cast<std::size_t>(slot)];
        if (!previewed.path.empty())
        {
            tree.setProperty(kPreviewKeys[slot], juce::String::fromUTF8(previewed.name.c_str()), nullptr);
            tree.setProperty(kPreviewPathKeys[slot], juce::String::fromUTF8(previewed.path.c_str()), nullptr);
        }
        else
        {
            tree.removeProperty(kPreviewKeys[slot], nullptr);
            tree.removeProperty(kPreviewPathKeys[slot], nullptr);
        }
    }
    for (int slot = AmpA; slot <= CabinetB; ++slot)
    {
        // A preview file belongs to this run only: a previewed slot saves no path and no name.
        const bool previewing = !preview[static_cast<std::size_t>(slot)].path.empty();
        tree.setProperty(kSlotKeys[slot], previewing ? juce::String() : slotPath[slot], nullptr);
        tree.setProperty(kNameKeys[slot], previewing ? juce::String() : slotName[slot], nullptr);
    }

    const std::array<const char*, 2> knobKeys{"ampKnobs", "ampBKnobs"};
    for (int rigIndex = 0; rigIndex < 2; ++rigIndex)
    {
        tree.removeProperty(knobKeys[rigIndex], nullptr);
        const juce::String text = knobText(knobSpecs(rigIndex), rigKnobs[static_cast<std::size_t>(rigIndex)],
                                           !preview[rigIndex == 0 ? AmpA : AmpB].path.empty());
        if (text.isNotEmpty())
            tree.setProperty(knobKeys[rigIndex], text, nullptr);
    }

    tree.removeProperty("preset", nullptr);
    if (currentPreset.isNotEmpty())
        tree.setProperty("preset", currentPreset, nullptr);
    return tree;
}

void VantrelProcessor::restoreTree(const juce::ValueTree& tree)
{
    currentPreset = tree.getProperty("preset").toString();
    ++stateCounter;

    // The parameter tree takes a copy: a preset's stored tree must not become the live one.
    juce::ValueTree restored = tree.createCopy();
    // A stored value that is no finite number gets the parameter's default; one outside the range is brought into
    // it. The parameter tree would pass a NaN on to the audio path as it stands.
    for (juce::ValueTree child : restored)
    {
        if (!child.hasProperty(kIdProperty) || !child.hasProperty(kValueProperty))
            continue;
        juce::RangedAudioParameter* parameter = parameters.getParameter(child.getProperty(kIdProperty).toString());
        if (parameter == nullptr)
            continue;
        const juce::NormalisableRange<float>& range = parameter->getNormalisableRange();
        const double value = child.getProperty(kValueProperty);
        if (!std::isfinite(value))
            child.setProperty(kValueProperty, range.convertFrom0to1(parameter->getDefaultValue()), nullptr);
        else if (value < range.start || value > range.end)
            child.setProperty(kValueProperty, juce::jlimit<double>(range.start, range.end, value), nullptr);
    }
    parameters.replaceState(restored);
    // A parameter the tree does not mention would keep its current value: it goes to its default instead.
    std::set<juce::String> mentioned;
    for (const juce::ValueTree& child : tree)
        if (child.hasProperty(kIdProperty))
            mentioned.insert(child.getProperty(kIdProperty).toString());
    for (juce::AudioProcessorParameter* parameter : getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        if (withId != nullptr && mentioned.count(withId->paramID) == 0)
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
    }

    pendingKnobs[0] = parseKnobState(tree.getProperty("ampKnobs").toString().toStdString());
    pendingKnobs[1] = parseKnobState(tree.getProperty("ampBKnobs").toString().toStdString());
    usePendingKnobs = true;

    for (const Slot slot : {AmpA, CabinetA, AmpB, CabinetB})
    {
        const juce::String previewPath = tree.getProperty(kPreviewPathKeys[slot]).toString();
        if (previewPath.isNotEmpty())
        {
            if (preview[slot].path == previewPath.toStdString())
                continue; // this very run still plays that preview
            // Preview files belong to the run that downloaded them: the slot cannot get it back.
            if (slotPath[slot].isNotEmpty() || slotName[slot].isNotEmpty())
                swapIn(nullptr, slot, nullptr);
            const juce::String previewName = tree.getProperty(kPreviewKeys[slot]).toString();
            lastError = (previewName.isNotEmpty() ? "\"" + previewName + "\"" + kPreviewNotKeptNamed
                                                  : juce::String(kPreviewNotKept)) +
                        kFindItInToneShop;
            lastErrorSlot = slot;
            ++stateCounter;
            continue;
        }

        const juce::String path = tree.getProperty(kSlotKeys[slot]).toString();
        const juce::String name = tree.getProperty(kNameKeys[slot]).toString();
        const SavedPath kind = path.isNotEmpty() ? classifySavedPath(path) : SavedPath::missing;
        if (path.isEmpty() && name.isEmpty())
        {
            if (slotPath[slot].isNotEmpty())
                swapIn(nullptr, slot, nullptr);
        }
        else if (name.isNotEmpty() && library.resolve(name.toStdString()).isNotEmpty())
        {
            loadNamed(name, slot);
        }
        else if (path.isNotEmpty() && (name.isEmpty() || kind == SavedPath::regular))
        {
            if (kind == SavedPath::refused)
            {
                lastError = kCannotOpen;
                lastErrorSlot = slot;
                ++stateCounter;
            }
            else
            {
                load(juce::File(path), slot);
            }
        }
        else
        {
            loadNamed(name, slot); // fails, saying the name is not in the library
        }
    }

    syncRight();
    usePendingKnobs = false;
    pendingKnobs[0].clear();
    pendingKnobs[1].clear();
    triggerAsyncUpdate();
}

void VantrelProcessor::setParamChild(juce::ValueTree& tree, const juce::String& id, float value)
{
    juce::ValueTree child = tree.getChildWithProperty(kIdProperty, id);
    if (!child.isValid())
    {
        child = juce::ValueTree("PARAM");
        child.setProperty(kIdProperty, id, nullptr);
        tree.appendChild(child, nullptr);
    }
    child.setProperty(kValueProperty, static_cast<double>(value), nullptr);
}

} // namespace vantrel
