#pragma once

// A settings file in JUCE's properties layout that JUCE's own reader never opens: JUCE's `PropertiesFile` reads its
// file in its constructor with a stream that waits on a named pipe and a parser that recurses once per level.

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tolvane
{

/** The most a settings file may hold: a handful of keys and the audio set-up. */
inline constexpr std::size_t kDoorPropertiesFileCap = std::size_t{4} << 20;

/** JUCE's properties file, read through the framework's door and written through an atomic replacement.

    The values are read from the file with the door's XML parser (regular files of at most `maxBytes` only). A file
    that is there but cannot be read that way (not a regular file (a folder too), too large, not XML, not JUCE's
    "PROPERTIES" layout) is moved aside to "<name>.broken-<unix time>" before anything is written; when it cannot be
   moved, this run keeps its settings in memory. JUCE's base class is given no file, so neither its reader nor its
    writer ever touches the disk: every change is written at once (unless the options say `doNotSave`), through
    a fresh temporary sibling renamed over the file, in JUCE's layout (a value that is XML itself is stored as a
    child element). `getFile()` therefore names no file; `file()` does. */
class DoorPropertiesFile : public juce::PropertiesFile
{
public:
    DoorPropertiesFile(const juce::File& file, const Options& options, std::size_t maxBytes = kDoorPropertiesFileCap);
    ~DoorPropertiesFile() override;

    /** The file the settings are read from and written to; `juce::File()` when an unreadable file could not
        be moved aside. */
    const juce::File& file() const noexcept { return target; }

    /** Where an unreadable file was moved at opening; `juce::File()` when none was. */
    const juce::File& setAside() const noexcept { return aside; }

    /** Writes every value now; false when it could not be written (the values stay in memory). */
    bool write();

    /** Sets `key` and writes the file, also when the value was already the same (JUCE's `setValue` writes only
        a change). */
    void store(const juce::String& key, const juce::var& value);

    /** The file a properties file reads and writes: `file()` for a `DoorPropertiesFile`, else JUCE's `getFile()`. */
    static juce::File fileOf(const juce::PropertiesFile& properties);

private:
    void propertyChanged() override;

    juce::File target;
    juce::File aside;
    bool saving;
};

} // namespace tolvane
