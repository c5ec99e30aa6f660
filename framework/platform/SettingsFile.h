#pragma once

// A settings file in JUCE's properties layout ("PROPERTIES" holding one "VALUE" per key), read through the
// framework's door for outside text and written through an atomic replacement. It stands in for
// juce::PropertiesFile where a file must never reach JUCE's own reader: that one waits forever on a named pipe
// and recurses once per nesting level of whatever the file holds.

#include <juce_events/juce_events.h>

#include <memory>

namespace tolvane
{

/** The values of a settings document in JUCE's properties layout ("PROPERTIES", one "VALUE" per key, the value in
    "val" or, when it is XML itself, as the child element's text) added to `values`; false (nothing added) when
    `xml` is no such document. Shared with `DoorPropertiesFile`. */
bool readPropertiesXml(const juce::XmlElement& xml, juce::StringPairArray& values);

/** `values` as such a document; a value that is XML is kept as an element, read through the door. */
juce::XmlElement propertiesXml(const juce::StringPairArray& values);

class SettingsFile final : public juce::PropertySet, private juce::Timer
{
public:
    /** Anything larger is not a settings file of ours. */
    static constexpr std::int64_t kMaxBytes = 16 * 1024 * 1024;

    /** Opens `file`. Nothing there starts empty settings. Anything there that cannot be read as settings (not a
        regular file, too large, not XML, too deep, another root) is moved aside to "<name>.broken-<unix time>"
        (tolvane::moveAsideBroken) and the settings start empty; when it cannot be moved, the settings live in
        memory only for this run and the thing is left alone. Message thread. */
    static std::unique_ptr<SettingsFile> open(const juce::File& file);

    ~SettingsFile() override;

    /** The file written to; a default File when the settings live in memory only. */
    const juce::File& getFile() const noexcept { return file; }

    /** Writes the file now when something changed since it was last written. False when a write failed (the
        values stay in memory and are tried again on the next save). */
    bool saveIfNeeded();

    /** Every change is written this long after it was made, so a burst of changes makes one write. */
    static constexpr int kSaveDelayMs = 1000;

private:
    explicit SettingsFile(const juce::File& file);

    void propertyChanged() override;
    void timerCallback() override;
    bool write();

    juce::File file;
    bool changed = false;
};

} // namespace tolvane
