#pragma once

#include "pedal/state/StateMigrations.h"

#include <optional>

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace tolvane::pedal
{

/** One attribute of a stored preset: its name, how it is written and the value a missing one reads as. */
struct PresetField
{
    enum Kind
    {
        f32,         ///< a knob value, written with the digits that read back to the same float ("1.0" for one)
        i32,         ///< an index, written as a decimal integer
        flag,        ///< a switch, 0 or 1 as we write it; kept as the integer read, any value but 0 is on
        optionalInt, ///< an index that may be absent (a NaN value is not written)
        optionalF32  ///< a knob value that may be absent (a NaN value is not written; a missing one reads the fallback)
    };

    juce::Identifier attr;
    Kind kind = f32;
    double fallback = 0.0;
    double minimum = 0.0; ///< the parameter's range, in its own units: a stored value is clamped to it, and
    double maximum = 1.0; ///< a knob's match tolerance is a share of it
    /** The parameter the value belongs to, when the attribute is named otherwise; empty: the attribute's name. */
    juce::String parameter = {};
    /** A knob value the file holds as its share of [minimum, maximum] (0..1) rather than in the parameter's own
        units; the list still holds it in its own units (and `fallback` is in those units too). */
    bool normalised = false;
    /** A value the preset keeps and writes back but no control holds: never applied, never compared when
        looking for the preset the controls match. */
    bool carried = false;
    /** A knob's match tolerance as a share of its range; below 0: the preset bar's own rule. */
    double tolerance = -1.0;

    juce::String parameterId() const { return parameter.isNotEmpty() ? parameter : attr.toString(); }
};

/** Where a pedal keeps its user presets and what a preset holds. */
struct PresetStoreConfig
{
    juce::String folder; ///< the folder under the application-data folder ("Sodrin")
    juce::String fileName = "UserPresets.xml";
    juce::String rootTag;                  ///< the root element written ("SodrinUserPresets")
    juce::NamedValueSet rootAttributes;    ///< attributes written on the root, in order
    std::vector<PresetField> fields;       ///< the values of a preset, in attribute order
    const char* pathOverrideEnv = nullptr; ///< an environment variable naming the file instead, when set

    /** Whether a document's root is of an older layout (empty: there is none). */
    std::function<bool(const juce::XmlElement& root)> isLegacyLayout;
    /** The values of one "preset" element of the older layout, one per field (the name is read as always). */
    std::function<std::vector<double>(const juce::XmlElement& preset)> readLegacy;
    /** Before the first write over a file read in the older layout, keep a copy "<file>.bak" beside it. */
    bool backupBeforeFirstLegacyRewrite = false;

    /** Set for a pedal whose mix law changed: the store then reads and writes "UserPresets.v2.xml" beside the
        file named above, marked with the law's root attribute. While that file is missing and the older one
        exists, the v2 file is made once from it, its mix values halved unless it is marked already (an absent
        mix reads as `v2AbsentMix`); the older file is never touched, and one that cannot be read is tried
        again next time. */
    std::optional<migrations::MixLaw> v2From;
    double v2AbsentMix = 0.25;
};

/** One user preset: its name and one value per field of the store's config, in that order. */
struct UserPreset
{
    juce::String name;
    std::vector<double> values;
};

/** The player's own presets of one pedal: one XML file, read when the store is made and written whole after
    every change. Names need not be unique; each operation says which entry a name reaches.

    Several copies of a pedal may share the file: every write reads it again under its lock and applies this
    copy's own changes to what it holds (a store to the first entry of that name, or appended; a removal to the
    first entry that writes the same as the one removed), so no copy undoes another's. The list then shows the
    file as written.

    Files: read only when they are regular files and nest no deeper than our formats do; written through an
    atomic replacement, under the file's advisory lock. A file that exists but cannot be read as presets is
    never overwritten: the next write first moves it aside ("<name>.broken-<time>"), and when that fails
    nothing is written. Nor is a file the player made read-only replaced: that write fails too.

    Message thread only. */
class UserPresetStore
{
public:
    /** A store on `file`, or, when `file` is the default, the config's file in its folder under the
        application-data folder (or the path of `pathOverrideEnv` when that is set and absolute). Reads it. */
    explicit UserPresetStore(PresetStoreConfig config, juce::File file = {});

    const PresetStoreConfig& config() const noexcept { return cfg; }
    const juce::File& file() const noexcept { return presetsFile; }
    const std::vector<UserPreset>& presets() const noexcept { return list; }
    int size() const noexcept { return static_cast<int>(list.size()); }

    /** Replaces the list by what the file holds (empty for a missing, unreadable or broken file). */
    void reload();

    /** The position of the first preset named exactly `name`, or -1. */
    int indexOf(const juce::String& name) const;

    /** Stores `preset` over the first preset of the same name (keeping its position) or appends it; then
        writes the file. Returns the preset's position; the list keeps the change even when writing fails,
        which `lastWriteFailed` tells. */
    int store(const UserPreset& preset);

    /** Removes the preset at `position` (nothing out of range) and writes the file. True when one was removed. */
    bool removeAt(int position);

    /** Removes every preset this copy holds and writes the file. */
    void clear();

    /** Writes the file: what it holds now with this copy's changes not yet written, or this copy's list when
        there is no presets file to merge with. False when it could not be written (the file is left as it was,
        and the changes wait for the next write). */
    bool save();

    /** Moves a broken file aside, returning where it went (or a default file when it could not); the
        framework's `moveAsideBroken` unless a test replaces it. */
    std::function<juce::File(const juce::File&)> moveAside;

    /** The older file a v2 store was made from (none without `v2From`). */
    const juce::File& olderFile() const noexcept { return older; }

    /** Whether the last write failed. */
    bool lastWriteFailed() const noexcept { return writeFailed; }
    /** Whether it failed because the file would have been larger than a presets file may be. */
    bool lastWriteTooLarge() const noexcept { return tooLarge; }
    /** Whether the older file was too large to be made into the v2 file: it is kept as it is and the list
        shows its presets on the present law, until a write succeeds. */
    bool migrationRefused() const noexcept { return v2Refused; }
    /** Whether it failed because the older file's copy could not be made: nothing was written, the list keeps
        the change and the next write tries again. */
    bool lastBackupFailed() const noexcept { return backupFailed; }
    /** What the last failed write could not make: the presets file, or its copy. */
    juce::File failedFile() const { return backupFailed ? backupFile() : presetsFile; }

    /** Whether the file was read in an older layout and not yet written since. */
    bool readOlderLayout() const noexcept { return olderLayout; }
    /** Where the copy of an older file goes: "<file>.bak" beside it. */
    juce::File backupFile() const { return presetsFile.getSiblingFile(presetsFile.getFileName() + ".bak"); }

    /** A preset with every field at its fallback value and the name "Untitled". */
    UserPreset defaults() const;

    /** The document the store writes for the current list. */
    juce::String documentText() const;

    /** Reads presets from a document's text; empty for anything that is not an XML document. */
    std::vector<UserPreset> parse(const juce::String& text) const;

    /** The text form of a knob value: the shortest decimal that reads back to the same float, with ".0" on
        whole numbers. */
    static juce::String formatFloat(double value);

private:
    /** One change of this copy, applied to the file's list when it is written. */
    struct Change
    {
        enum Kind
        {
            put,   ///< over the first entry of the name, else appended
            remove ///< the first entry that writes the same
        } kind;
        UserPreset preset;
    };

    std::vector<UserPreset> fromRoot(const juce::XmlElement& root) const;
    bool isOlder(const juce::XmlElement& root) const;
    bool backUpOlderFile();
    void makeV2();
    std::unique_ptr<juce::XmlElement> olderOnPresentLaw() const;
    juce::String documentFor(const std::vector<UserPreset>& presets) const;
    static juce::String fieldText(const PresetField& f, double value);
    juce::String entryKey(const UserPreset& p) const;
    void apply(std::vector<UserPreset>& presets, const std::vector<Change>& changes) const;

    PresetStoreConfig cfg;
    juce::File presetsFile;
    std::vector<UserPreset> list;
    bool writeFailed = false;
    bool backupFailed = false;
    bool olderLayout = false;
    bool tooLarge = false;
    bool v2Refused = false;
    juce::File older;
    std::vector<Change> pending; ///< changes not yet in the file
};

} // namespace tolvane::pedal
