#include "framework/platform/SettingsFile.h"

#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"

#include <sys/stat.h>

#include <cerrno>

namespace tolvane
{
namespace
{
// The layout juce::PropertiesFile reads and writes, so a file written by either loads in the other.
constexpr const char* kRootTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";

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
    if (xml == nullptr || !readPropertiesXml(*xml, values))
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
