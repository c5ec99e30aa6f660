#include "amp/processor/PresetStore.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/library/Library.h"
#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel
{

namespace
{
const juce::Identifier kRootTag{"VantrelUserPresets"};
constexpr const char* kPresetTag = "preset";
constexpr int kMaxNameLength = 40;

/** The parsed document when `bytes` are a presets file (its root named as ours, in any letter case); a text
    JUCE's parser cannot take safely is no presets file. */
std::unique_ptr<juce::XmlElement> parsePresets(std::string_view bytes)
{
    auto root = tolvane::parseOutsideXml(bytes);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(kRootTag.toString()))
        return nullptr;
    // A preset's state becomes a ValueTree, which holds no text.
    tolvane::dropTextElements(*root);
    return root;
}

std::filesystem::path pathOf(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

/** The first child that is an element rather than text, or nullptr. */
const juce::XmlElement* firstElementChild(const juce::XmlElement& element)
{
    for (auto* child : element.getChildIterator())
        if (!child->isTextElement())
            return child;
    return nullptr;
}
} // namespace

PresetStore::PresetStore(juce::File presetsFile) : file(std::move(presetsFile)) {}

juce::File PresetStore::defaultFile()
{
    const auto overridden = tolvane::environmentVariable("TOLVANE_VANTREL_PRESETS");
    if (overridden && !overridden->empty())
        // Resolved like the library folder's variable: "~" is the home folder, and a relative value is taken
        // from the working folder rather than tripping JUCE's absolute-path check.
        return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(overridden->c_str()));

    const juce::File libraryFolder(juce::String(vantrelLibraryRoot().string()));
    return libraryFolder.getSiblingFile("Presets.xml");
}

juce::String PresetStore::cleanName(const juce::String& text)
{
    auto name = text.replaceCharacters("\r\n\t", "   ").trim();
    if (name.length() > kMaxNameLength)
        name = name.substring(0, kMaxNameLength).trimEnd();
    return name;
}

void PresetStore::reload()
{
    presets.clear();
    if (file == juce::File())
        return;

    // Only a regular file is read: a named pipe in its place must not stop the program at start.
    const auto text = tolvane::readRegularFile(pathOf(file), nullptr, tolvane::kOutsideXmlFileCap);
    if (!text)
        return;
    const auto root = parsePresets(*text);
    if (root == nullptr)
        return;

    for (auto* element : root->getChildIterator())
    {
        if (!element->getTagName().equalsIgnoreCase(kPresetTag))
            continue;

        UserPreset preset;
        preset.name = cleanName(element->getStringAttribute("name"));
        if (const auto* stateXml = firstElementChild(*element))
            preset.state = juce::ValueTree::fromXml(*stateXml);

        if (preset.name.isNotEmpty() && preset.state.isValid() && find(preset.name) == nullptr)
            presets.push_back(std::move(preset));
    }
}

bool PresetStore::write()
{
    if (file == juce::File())
        return false;

    juce::XmlElement root(kRootTag);
    root.setAttribute("version", "1");
    for (const auto& preset : presets)
    {
        auto* element = root.createNewChildElement(kPresetTag);
        element->setAttribute("name", preset.name);
        if (preset.state.isValid())
            element->addChildElement(preset.state.createXml().release());
    }

    if (!file.getParentDirectory().createDirectory())
        return false;

    // Another program's file, or one damaged by a crash elsewhere, is kept beside ours rather than lost.
    struct stat info = {};
    const auto existing = tolvane::readRegularFile(pathOf(file), &info, tolvane::kOutsideXmlFileCap);
    const bool opened = info.st_mode != 0;
    if (opened && (!existing || parsePresets(*existing) == nullptr) && tolvane::moveAsideBroken(file) == juce::File())
        return false;

    return tolvane::replaceFileAtomically(file, root.toString());
}

juce::String PresetStore::save(const juce::String& name, const juce::ValueTree& state)
{
    // The amp program and the amp inside the board share the file: the lock keeps the other's presets that
    // arrive between this read and this write.
    std::optional<tolvane::FileLock> lock;
    if (file != juce::File())
        lock.emplace(pathOf(file));
    reload();

    auto cleaned = cleanName(name);
    if (cleaned.isEmpty())
        cleaned = "Untitled";

    auto copy = state.createCopy();
    copy.removeProperty("preset", nullptr);
    for (int i = copy.getNumChildren(); --i >= 0;)
    {
        const auto id = copy.getChild(i).getProperty("id").toString();
        if (id == "engaged" || id == "split")
            copy.removeChild(i, nullptr);
    }

    auto existing = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.name == cleaned; });
    if (existing != presets.end())
        existing->state = copy;
    else
        presets.push_back({cleaned, copy});

    return write() ? cleaned : juce::String();
}

const UserPreset* PresetStore::find(const juce::String& name) const
{
    for (const auto& preset : presets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

bool statesMatch(const juce::ValueTree& a, const juce::ValueTree& b)
{
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName(i);
        if (name.toString() != "preset" && a[name].toString() != b[name].toString())
            return false;
    }
    return true;
}

} // namespace vantrel
