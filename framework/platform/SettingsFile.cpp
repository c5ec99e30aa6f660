#include "framework/platform/SettingsFile.h"

#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace tolvane
{
namespace
{
// The layout juce::PropertiesFile reads and writes, so a file written by either loads in the other.
constexpr const char* kRootTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";

// The values JUCE's stand-alone wrapper takes apart itself: its plug-in state, in JUCE's base-64 text, and its
// device set-up, XML read back with JUCE's own parser.
constexpr const char* kWrapperStateKey = "filterState";
constexpr const char* kWrapperDeviceKey = "audioSetup";

/** Whether the wrapper's values in `values` hold; a device set-up kept as text is replaced by what the door's
    writer makes of the tree its parser read. */
bool wrapperValuesHold(juce::StringPairArray& values)
{
    if (values.containsKey(kWrapperStateKey) &&
        !decodeBase64Block(values[kWrapperStateKey].toStdString(), SettingsFile::kMaxStateBytes))
        return false;
    // Empty when no device was ever chosen (JUCE writes a missing set-up so): nothing for any parser.
    if (values.containsKey(kWrapperDeviceKey) && values[kWrapperDeviceKey].trim().isNotEmpty())
    {
        const auto xml = parseOutsideXml(values[kWrapperDeviceKey].toStdString());
        if (xml == nullptr)
            return false;
        values.set(kWrapperDeviceKey, singleLineXml(*xml));
    }
    return true;
}

enum class OnDisk
{
    absent,
    readable,
    unreadable
};

/** Reads `file` into `values`, checking its kind and size before a byte is read. */
OnDisk load(const juce::File& file, juce::StringPairArray& values)
{
    const std::string path = file.getFullPathName().toStdString();
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
    {
        const int error = errno;
        struct stat link
        {
        };
        // A link to nowhere (or a link loop) is something there all the same.
        return error == ENOENT && ::lstat(path.c_str(), &link) != 0 ? OnDisk::absent : OnDisk::unreadable;
    }
    if (!S_ISREG(info.st_mode) || info.st_size > SettingsFile::kMaxBytes)
        return OnDisk::unreadable;

    const auto bytes = readRegularFile(path);
    if (!bytes || bytes->size() > static_cast<std::size_t>(SettingsFile::kMaxBytes))
        return OnDisk::unreadable;
    const auto xml = parseOutsideXml(*bytes);
    if (xml == nullptr || !readPropertiesXml(*xml, values) || !wrapperValuesHold(values))
        return OnDisk::unreadable;
    return OnDisk::readable;
}
} // namespace

bool readPropertiesXml(const juce::XmlElement& xml, juce::StringPairArray& values)
{
    if (!xml.hasTagName(kRootTag))
        return false;
    for (auto* entry : xml.getChildWithTagNameIterator(kValueTag))
    {
        const auto name = entry->getStringAttribute(kNameAttribute);
        if (name.isEmpty())
            continue;
        if (auto* inner = entry->getFirstChildElement())
            values.set(name, singleLineXml(*inner));
        else
            values.set(name, entry->getStringAttribute(kValueAttribute));
    }
    return true;
}

std::optional<juce::MemoryBlock> decodeBase64Block(std::string_view text, std::size_t maxBytes)
{
    if (text.empty())
        return juce::MemoryBlock();
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 19)
        return std::nullopt;
    std::uint64_t size = 0;
    for (const char c : text.substr(0, dot))
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        size = size * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const auto characters = text.substr(dot + 1);
    if (size > maxBytes || characters.size() != (size * 8 + 5) / 6)
        return std::nullopt;

    // Six bits a character, the first in the lowest bits of the first byte, as JUCE packs them.
    static constexpr std::string_view kAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    juce::MemoryBlock block(static_cast<std::size_t>(size), true);
    auto* bytes = static_cast<std::uint8_t*>(block.getData());
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t written = 0;
    for (const char c : characters)
    {
        const auto value = kAlphabet.find(c);
        if (value == std::string_view::npos)
            return std::nullopt;
        bits |= static_cast<std::uint32_t>(value) << held;
        held += 6;
        for (; held >= 8 && written < size; held -= 8, bits >>= 8)
            bytes[written++] = static_cast<std::uint8_t>(bits);
    }
    return block;
}

juce::XmlElement propertiesXml(const juce::StringPairArray& values)
{
    juce::XmlElement doc(kRootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = doc.createNewChildElement(kValueTag);
        entry->setAttribute(kNameAttribute, values.getAllKeys()[i]);
        const auto& value = values.getAllValues()[i];
        // A value that is XML itself (the wrapper's audio set-up) is kept as an element, as JUCE keeps it; it
        // was made by this program, but goes through the door all the same.
        std::unique_ptr<juce::XmlElement> asXml;
        if (value.trimStart().startsWithChar('<'))
            asXml = parseOutsideXml(value.toStdString());
        if (asXml != nullptr)
            entry->addChildElement(asXml.release());
        else
            entry->setAttribute(kValueAttribute, value);
    }
    return doc;
}

std::unique_ptr<SettingsFile> SettingsFile::open(const juce::File& file)
{
    juce::StringPairArray values(false);
    auto where = file;
    if (load(file, values) == OnDisk::unreadable)
    {
        values.clear();
        if (moveAsideBroken(file) == juce::File())
            where = juce::File();
    }
    std::unique_ptr<SettingsFile> settings(new SettingsFile(where));
    settings->getAllProperties().addArray(values);
    return settings;
}

SettingsFile::SettingsFile(const juce::File& f) : juce::PropertySet(false), file(f) {}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

void SettingsFile::propertyChanged()
{
    changed = true;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer(kSaveDelayMs);
}

void SettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock hold(getLock());
    if (!changed)
        return true;
    if (!write())
        return false;
    changed = false;
    return true;
}

bool SettingsFile::write()
{
    if (file == juce::File())
        return false;
    return replaceFileAtomically(file, propertiesXml(getAllProperties()).toString());
}

} // namespace tolvane
