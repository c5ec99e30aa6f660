// What outlives a run of the board: the state block a host or the stand-alone holder stores (the parameter tree,
// the pins and the embedded amp's own block) and the per-user settings file "board.settings".
#include "board/BoardProcessor.h"

#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"
#include "framework/platform/DoorPropertiesFile.h"
#include "pedal/state/StateCodec.h"
#include "tuner/Tunings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace board
{
namespace
{
const juce::Identifier kAmpTag{"VANTREL"};
const juce::Identifier kAmpStateAttribute{"state"};
const juce::Identifier kMixLawAttribute{"mixLawV2"};
const juce::Identifier kParamTag{"PARAM"};
const juce::Identifier kIdAttribute{"id"};
const juce::Identifier kValueAttribute{"value"};

/** The amp's whole session (parameters, slot paths and names, knob texts, the preset's name) is a few kilobytes;
    a declared size far beyond that is not an amp state and must not become an allocation. */
constexpr juce::int64 kMaxAmpStateBytes = 16 * 1024 * 1024;

/** JUCE's memory-block base-64 alphabet (`MemoryBlock::toBase64Encoding`), in its own order. */
constexpr std::string_view kBase64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

/** The amp's block carried in "state": the byte count in decimal, a dot, then exactly the characters JUCE's
    encoder writes for that many bytes. JUCE's own decoder trusts the count (a stray sign or a huge number
    becomes one enormous allocation) and skips characters it does not know, so the text is checked first.
    nullopt when the text is not such a form; an empty block for "0.". */
std::optional<juce::MemoryBlock> decodeAmpState(const juce::String& text)
{
    const int dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 9 || !text.substring(0, dot).containsOnly("0123456789"))
        return std::nullopt;
    const juce::int64 bytes = text.substring(0, dot).getLargeIntValue();
    if (bytes > kMaxAmpStateBytes)
        return std::nullopt;

    const juce::String payload = text.substring(dot + 1);
    if (static_cast<juce::int64>(payload.length()) != (bytes * 8 + 5) / 6)
        return std::nullopt;
    for (auto p = payload.getCharPointer(); !p.isEmpty(); ++p)
        if (*p > 127 || kBase64Alphabet.find(static_cast<char>(*p)) == std::string_view::npos)
            return std::nullopt;

    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(text) || static_cast<juce::int64>(block.getSize()) != bytes)
        return std::nullopt;
    return block;
}

/** The first child of `root` tagged "VANTREL" in any letter case, or null. */
juce::XmlElement* ampChild(juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(kAmpTag.toString()))
            return child;
    return nullptr;
}

/** Whether a "PARAMS" root is the board's: the amp and every pedal store their trees under the same tag, and
    such a block would otherwise replace the board's tree (dropping its pins and riding into every later save).
    The board's blocks carry the amp's child, the mix-law mark or at least one of the board's own parameters. */
bool isBoardRoot(const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& tree)
{
    if (root.hasAttribute(kMixLawAttribute.toString()))
        return true;
    for (auto* child : root.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase(kAmpTag.toString()))
            return true;
        if (child->getTagName().equalsIgnoreCase(kParamTag.toString()) &&
            tree.getParameter(child->getStringAttribute(kIdAttribute)) != nullptr)
            return true;
    }
    return false;
}

/** Halves the stored values of the knobs whose law changed, once, in a root written before the change. */
void migrateMixLaw(juce::XmlElement& root)
{
    const juce::StringArray ids = BoardProcessor::mixLawIds();
    if (ids.isEmpty() || root.hasAttribute(kMixLawAttribute.toString()))
        return;
    for (auto* child : root.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase(kParamTag.toString()) ||
            !ids.contains(child->getStringAttribute(kIdAttribute)))
            continue;
        const auto stored = static_cast<float>(child->getDoubleAttribute(kValueAttribute, 0.0));
        child->setAttribute(kValueAttribute, juce::String(stored * 0.5f));
    }
    root.setAttribute(kMixLawAttribute, "2");
}

//======================================================================================================================
// The settings file.

} // namespace

//======================================================================================================================

void BoardProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [this](juce::XmlElement& root)
    {
        juce::MemoryBlock ampState;
        amp->getStateInformation(ampState);
        root.createNewChildElement(kAmpTag)->setAttribute(kAmpStateAttribute, ampState.toBase64Encoding());
        if (!mixLawIds().isEmpty())
            root.setAttribute(kMixLawAttribute, "2");
    };
    tolvane::pedal::StateCodec::write(parameters, hooks, destData);
}

void BoardProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The codec restores only a root of our own ("PARAMS" in any letter case, and recognisably the board's): a
    // block of another program, the amp's own among them, changes neither the board nor the amp. The amp's child comes
    // out of the tree before it is replaced, so the parameter tree never carries it.
    std::optional<juce::MemoryBlock> ampState;
    tolvane::pedal::StateHooks hooks;
    hooks.accepts = [this](const juce::XmlElement& root) { return isBoardRoot(root, parameters); };
    hooks.migrate = [&ampState](juce::XmlElement& root)
    {
        if (auto* child = ampChild(root))
        {
            ampState = decodeAmpState(child->getStringAttribute(kAmpStateAttribute));
            root.removeChildElement(child, true);
        }
        migrateMixLaw(root);
    };
    hooks.afterReplace = [this, &ampState](const juce::XmlElement&)
    {
        // The amp checks its own block's nesting before it parses it.
        if (ampState && ampState->getSize() > 0)
            amp->setStateInformation(ampState->getData(), static_cast<int>(ampState->getSize()));
    };
    tolvane::pedal::StateCodec::read(parameters, hooks, data, sizeInBytes);
}

//======================================================================================================================

juce::PropertiesFile* BoardProcessor::settings()
{
    if (settingsFile == nullptr)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.ignoreCaseOfKeyNames = false;
        options.commonToAllUsers = false;
        // Named here: JUCE's own choice on Linux would be a folder in the home folder itself. Whatever sits there
        // and is no settings file is kept beside the fresh one rather than read or replaced; when it cannot be
        // moved, this run keeps its settings in memory.
        const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("Tolvane")
                              .getChildFile("Quorrel")
                              .getChildFile("board.settings");
        settingsFile = std::make_unique<tolvane::DoorPropertiesFile>(file, options);
    }
    return settingsFile.get();
}

void BoardProcessor::saveSetting(const juce::String& key, const juce::var& value)
{
    static_cast<tolvane::DoorPropertiesFile*>(settings())->store(key, value);
}

void BoardProcessor::setTunerTuning(int index)
{
    const int chosen = index == 0 || index == 1 ? index : 2;
    const char* id = tolvane::tuner::kQuorrelTuningIds[static_cast<std::size_t>(chosen)];
    const int row = tolvane::tuner::findTuning(id);
    if (row >= 0)
        tolvane::tuner::applyTuning(tuner, tolvane::tuner::kTunings[static_cast<std::size_t>(row)]);
    if (chosen != tuningIndex)
        saveSetting("tunerTuning", juce::String(id));
    tuningIndex = chosen;
}

} // namespace board
