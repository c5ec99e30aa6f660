// The saved state: the session tree (parameters, slots, knob texts, current preset), its block for the host, and
// bringing a tree back.
#include "amp/processor/VantrelPlugin.h"

#include "amp/engine/knobs/Knobs.h"
#include "framework/platform/SafeXml.h"

#include <algorithm>
#include <charconv>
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
const juce::Identifier kStateType{"PARAMS"};

/** A saved value's text as a number, or NaN when the text is not wholly one. Locale-free, like the text the
    framework writes. */
double numberOrNaN(const juce::String& text)
{
    const std::string trimmed = text.trim().toStdString();
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last ? value : std::nan("");
}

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
    if (const std::unique_ptr<juce::XmlElement> xml = tolvane::parseStateBlock(data, sizeInBytes))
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
    // Only our own tree is a state: any other root would become the parameter tree's type (and ride into every
    // later save) while resetting every parameter and emptying every slot.
    if (!tree.hasType(kStateType))
        return;

    currentPreset = tree.getProperty("preset").toString();
    ++stateCounter;

    // The parameter tree takes a copy: a preset's stored tree must not become the live one. A value that is
    // not a finite number gets the parameter's default; a finite one outside the range is brought into it.
    juce::ValueTree restored = tree.createCopy();
    for (juce::ValueTree child : restored)
    {
        if (!child.hasProperty(kIdProperty))
            continue;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(
            parameters.getParameter(child.getProperty(kIdProperty).toString()));
        if (ranged == nullptr || !child.hasProperty(kValueProperty))
            continue; // a child without a value takes the default in the parameter tree itself
        const juce::var& stored = child.getProperty(kValueProperty);
        const double value = stored.isString() ? numberOrNaN(stored.toString()) : static_cast<double>(stored);
        const juce::Range<float> range = ranged->getNormalisableRange().getRange();
        const double sane =
            std::isfinite(value)
                ? std::clamp(value, static_cast<double>(range.getStart()), static_cast<double>(range.getEnd()))
                : static_cast<double>(ranged->convertFrom0to1(ranged->getDefaultValue()));
        if (!stored.isDouble() || sane != value)
            child.setProperty(kValueProperty, sane, nullptr);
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
            refuse(slot, (previewName.isNotEmpty() ? "\"" + previewName + "\"" + kPreviewNotKeptNamed
                                                   : juce::String(kPreviewNotKept)) +
                             kFindItInToneShop);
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
                refuse(slot, kCannotOpen);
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
