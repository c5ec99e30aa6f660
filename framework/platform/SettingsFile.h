#pragma once

// A settings file in JUCE's properties layout ("PROPERTIES" holding one "VALUE" per key), read through the
// framework's door for outside text and written through an atomic replacement. It stands in for
// juce::PropertiesFile where a file must never reach JUCE's own reader: that one waits forever on a named pipe
// and recurses once per nesting level of whatever the file holds.

#include <juce_events/juce_events.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace tolvane
{

/** The values of a settings document in JUCE's properties layout ("PROPERTIES", one "VALUE" per key, the value in
    "val" or, when it is XML itself, as the child element's text) added to `values`; false (nothing added) when
    `xml` is no such document. Shared with `DoorPropertiesFile`. */
bool readPropertiesXml(const juce::XmlElement& xml, juce::StringPairArray& values);

/** `values` as such a document; a value that is XML is kept as an element, read through the door. */
juce::XmlElement propertiesXml(const juce::StringPairArray& values);

/** The bytes of a block in JUCE's own base-64 text ("<size>.<characters>", as `juce::MemoryBlock::toBase64Encoding`
    writes it, the form the stand-alone wrapper keeps its plug-in state in), or nothing when the text is not exactly
    that or its size is over `maxBytes`. The size is checked before anything is allocated: JUCE's own decoder sizes
    its block from the text's prefix, whatever it says. An empty text is an empty block. */
std::optional<juce::MemoryBlock> decodeBase64Block(std::string_view text, std::size_t maxBytes);

class SettingsFile final : public juce::PropertySet, private juce::Timer
{
public:
    /** Anything larger is not a settings file of ours. */
    static constexpr std::int64_t kMaxBytes = 16 * 1024 * 1024;

    /** The largest plug-in state the wrapper may be handed: its text must fit in the file. */
    static constexpr std::size_t kMaxStateBytes = static_cast<std::size_t>(kMaxBytes) / 4 * 3;

    /** Opens `file`. Nothing there starts empty settings. Anything there that cannot be read as settings (not a
        regular file, too large, not XML, too deep, another root) is moved aside to "<name>.broken-<unix time>"
        (tolvane::moveAsideBroken) and the settings start empty; when it cannot be moved, the settings live in
        memory only for this run and the thing is left alone. So is a file with a value that the stand-alone
        wrapper takes apart itself and that does not hold: a plug-in state "filterState" that is not a block of at
        most `kMaxStateBytes`, a device set-up "audioSetup" kept as text that the door cannot parse. A device
        set-up the door parses is kept as its own writer writes the tree, so JUCE's parser only ever reads that.
        Message thread. */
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
