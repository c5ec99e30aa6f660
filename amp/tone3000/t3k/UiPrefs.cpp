#include "amp/tone3000/t3k/UiPrefs.h"

#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"
#include "framework/platform/DoorPropertiesFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace t3k::ui
{
namespace
{
constexpr int kLockWaitMs = 500;
constexpr off_t kMaxSettingsBytes = 4 * 1024 * 1024; // a few keys; anything near this is not ours

enum class OnDisk
{
    missing,
    folder,
    unreadable,
    readable
};

struct Loaded
{
    OnDisk state = OnDisk::missing;
    juce::StringPairArray values{false}; // keys compare case-sensitively
};

/** The settings file's values, read the way JUCE's properties file writes them ("PROPERTIES" with one
    "VALUE" per key, the value in "val" or as a child element), after checking that it is a regular file of
    sane size whose nesting our parser can take. */
Loaded load(const juce::File& file)
{
    Loaded loaded;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return loaded;

    struct stat info
    {
    };
    if (::stat(path.toRawUTF8(), &info) != 0)
    {
        loaded.state = errno == ENOENT ? OnDisk::missing : OnDisk::unreadable;
        return loaded;
    }
    if (S_ISDIR(info.st_mode))
    {
        loaded.state = OnDisk::folder;
        return loaded;
    }

    loaded.state = OnDisk::unreadable;
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxSettingsBytes)
        return loaded;

    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return loaded;
    std::string text;
    char buffer[16384];
    for (;;)
    {
        const auto n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (off_t)(text.size() + (size_t)n) > kMaxSettingsBytes)
        {
            if (n != 0)
                text.clear(); // a read error or a file that grew past the cap
            break;
        }
        text.append(buffer, (size_t)n);
    }
    ::close(fd);

    const auto xml = tolvane::parseOutsideXml(text);
    if (xml == nullptr || !xml->hasTagName("PROPERTIES"))
        return loaded;

    for (auto* entry : xml->getChildWithTagNameIterator("VALUE"))
    {
        const auto name = entry->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        auto* child = entry->getFirstChildElement();
        loaded.values.set(name, child != nullptr ? tolvane::singleLineXml(*child) : entry->getStringAttribute("val"));
    }
    loaded.state = OnDisk::readable;
    return loaded;
}
} // namespace

/** Holds the inter-process lock for a scope when it came within the wait; otherwise goes on unguarded and
    releases nothing. */
class UiPrefs::LockScope
{
public:
    explicit LockScope(juce::InterProcessLock* l) : lock(l), held(l != nullptr && l->enter(kLockWaitMs)) {}

    ~LockScope()
    {
        if (held)
            lock->exit();
    }

    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    juce::InterProcessLock* lock;
    bool held;
};

//==============================================================================
juce::String UiPrefs::lockPathFor(const juce::File& folder)
{
    return folder.getChildFile(juce::String(".") + kLockName + ".lock").getFullPathName();
}

std::unique_ptr<juce::PropertiesFile> UiPrefs::openSettingsFile(const juce::File& file)
{
    // Read through the framework's door (JUCE's own reader would wait on a pipe and recurse through a hostile
    // nesting); what cannot be read is moved aside, and kept out if it cannot be.
    juce::PropertiesFile::Options options;
    options.applicationName = "session";
    options.filenameSuffix = "settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = true; // every save goes through the store, under its lock
    auto settings = std::make_unique<tolvane::DoorPropertiesFile>(file, options);
    if (settings->file() == juce::File())
        return nullptr;
    return settings;
}

UiPrefs::UiPrefs(juce::PropertiesFile* f, juce::InterProcessLock* l) : file(f), lock(l) {}

UiPrefs::UiPrefs() = default;

UiPrefs::~UiPrefs()
{
    if (file != nullptr && file->needsToBeSaved())
    {
        LockScope scope(lock);
        saveLocked();
    }
}

juce::String UiPrefs::get(const juce::String& key) const
{
    if (file == nullptr)
    {
        const auto found = memory.find(key);
        return found != memory.end() ? found->second : juce::String();
    }
    return file->getAllProperties().getValue(key, {});
}

void UiPrefs::set(const juce::String& key, const juce::String& value)
{
    if (key.isEmpty())
        return;

    if (file == nullptr)
    {
        const auto found = memory.find(key);
        if (found != memory.end() && found->second == value)
            return;
        memory[key] = value;
        notify(juce::StringArray(key));
        return;
    }

    LockScope scope(lock);
    auto changed = pullLocked();
    auto& values = file->getAllProperties();
    if (!(values.containsKey(key) && values[key] == value))
    {
        values.set(key, value);
        saveLocked();
        changed.addIfNotAlreadyThere(key);
    }
    notify(changed);
}

void UiPrefs::remove(const juce::String& key)
{
    if (file == nullptr)
    {
        if (memory.erase(key) > 0)
            notify(juce::StringArray(key));
        return;
    }

    LockScope scope(lock);
    auto changed = pullLocked();
    auto& values = file->getAllProperties();
    if (values.containsKey(key))
    {
        values.remove(juce::StringRef(key));
        saveLocked();
        changed.addIfNotAlreadyThere(key);
    }
    notify(changed);
}

void UiPrefs::sync()
{
    if (file == nullptr)
        return;

    LockScope scope(lock);
    notify(pullLocked());
}

void UiPrefs::addListener(Listener* listener)
{
    listeners.add(listener);
}

void UiPrefs::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

void UiPrefs::notify(const juce::StringArray& keys)
{
    for (auto& key : keys)
        listeners.call([&key](Listener& listener) { listener.prefChanged(key); });
}

juce::StringArray UiPrefs::pullLocked()
{
    if (file == nullptr)
        return {};

    auto loaded = load(tolvane::DoorPropertiesFile::fileOf(*file));
    if (loaded.state == OnDisk::missing || loaded.state == OnDisk::folder)
        return {};

    auto& values = file->getAllProperties();
    if (loaded.state == OnDisk::unreadable)
    {
        // What is in memory stays; the file is moved aside when the next save replaces it.
        unreadable = true;
        file->setNeedsToBeSaved(false);
        return {};
    }

    unreadable = false;
    const auto before = values;
    values.clear();
    for (int i = 0; i < loaded.values.size(); ++i)
        values.set(loaded.values.getAllKeys()[i], loaded.values.getAllValues()[i]);
    file->setNeedsToBeSaved(false);

    juce::StringArray changed;
    for (int i = 0; i < before.size(); ++i)
    {
        const auto& key = before.getAllKeys()[i];
        if (!values.containsKey(key) || values[key] != before.getAllValues()[i])
            changed.add(key);
    }
    for (auto& key : values.getAllKeys())
        if (!before.containsKey(key))
            changed.add(key);
    return changed;
}

bool UiPrefs::saveLocked()
{
    const auto target = tolvane::DoorPropertiesFile::fileOf(*file);
    if (unreadable && target.exists())
    {
        // Never silently replaced: what could not be read is kept beside it.
        if (tolvane::moveAsideBroken(target) == juce::File())
        {
            file->setNeedsToBeSaved(true);
            return false;
        }
    }
    unreadable = false;

    const auto xml = file->createXml("PROPERTIES");
    const bool saved = tolvane::replaceFileAtomically(target, xml->toString());
    file->setNeedsToBeSaved(!saved);
    return saved;
}

} // namespace t3k::ui
