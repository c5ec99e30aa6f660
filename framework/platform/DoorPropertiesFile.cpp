#include "framework/platform/DoorPropertiesFile.h"

#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"
#include "framework/platform/SettingsFile.h"

#include <sys/stat.h>

#include <cerrno>

namespace tolvane
{

namespace
{
/** The options for the base class: it keeps nothing on disk itself. */
juce::PropertiesFile::Options inMemory(juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.processLock = nullptr;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

DoorPropertiesFile::DoorPropertiesFile(const juce::File& file, const Options& options, std::size_t maxBytes)
    : juce::PropertiesFile(juce::File(), inMemory(options)), target(file), saving(!options.doNotSave)
{
    if (target == juce::File())
        return;
    const std::string path = target.getFullPathName().toStdString();
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT)
        return; // nothing there yet (or a link to nothing): the first change writes the file

    std::unique_ptr<juce::XmlElement> xml;
    if (const auto text = readRegularFile(path, nullptr, maxBytes))
        xml = parseOutsideXml(*text);
    if (xml == nullptr || !readPropertiesXml(*xml, getAllProperties()))
    {
        aside = moveAsideBroken(target);
        if (aside == juce::File())
            target = juce::File();
    }
}

DoorPropertiesFile::~DoorPropertiesFile()
{
    if (saving && needsToBeSaved())
        write();
    // JUCE's destructor would try its own save of nothing.
    setNeedsToBeSaved(false);
}

bool DoorPropertiesFile::write()
{
    const juce::ScopedLock lock(getLock());
    if (target == juce::File())
        return false;
    const bool written = replaceFileAtomically(target, propertiesXml(getAllProperties()).toString());
    setNeedsToBeSaved(!written);
    return written;
}

void DoorPropertiesFile::store(const juce::String& key, const juce::var& value)
{
    const juce::ScopedLock lock(getLock());
    if (getAllProperties().containsKey(key) && getValue(key) == value.toString())
    {
        if (saving)
            write();
    }
    else
        setValue(key, value);
}

juce::File DoorPropertiesFile::fileOf(const juce::PropertiesFile& properties)
{
    if (const auto* ours = dynamic_cast<const DoorPropertiesFile*>(&properties))
        return ours->file();
    return properties.getFile();
}

void DoorPropertiesFile::propertyChanged()
{
    sendChangeMessage();
    setNeedsToBeSaved(true);
    if (saving)
        write();
}

} // namespace tolvane
