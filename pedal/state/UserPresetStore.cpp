#include "pedal/state/UserPresetStore.h"
#include "framework/text/EnvironmentVariable.h"

#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"
#include "framework/text/RegularFile.h"
#include "framework/text/TypedNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace tolvane::pedal
{

namespace
{
const juce::Identifier kName{"name"};

juce::File defaultFile(const PresetStoreConfig& config)
{
    if (config.pathOverrideEnv != nullptr)
        if (const auto path = tolvane::environmentVariable(config.pathOverrideEnv); path && !path->empty())
        {
            if ((*path)[0] == '/')
                return juce::File(juce::String::fromUTF8(path->c_str()));
            // A relative path would depend on where the program was started from (and JUCE refuses one).
            std::fprintf(stderr, "%s is not an absolute path: the presets stay in their usual file.\n",
                         config.pathOverrideEnv);
        }
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(config.folder)
        .getChildFile(config.fileName);
}

/** What is on disk where the presets file should be. */
enum class OnDisk
{
    nothing,
    presets,
    broken,  ///< a regular file that is not a presets document
    unusable ///< a folder, a pipe, a device: not ours to move or replace
};

struct Reading
{
    OnDisk state = OnDisk::nothing;
    std::unique_ptr<juce::XmlElement> root;
};

Reading readDocument(const juce::File& file)
{
    Reading r;
    if (!file.exists())
        return r;
    if (!isRegularFile(file.getFullPathName().toStdString()))
    {
        r.state = OnDisk::unusable;
        return r;
    }
    const auto bytes = readRegularFile(file.getFullPathName().toStdString(), nullptr, kOutsideXmlFileCap);
    if (!bytes)
    {
        r.state = OnDisk::unusable;
        return r;
    }
    r.root = parseOutsideXml(*bytes);
    r.state = r.root != nullptr ? OnDisk::presets : OnDisk::broken;
    return r;
}

/** A value held as its share of the field's range, in the field's own units (single precision, as stored). */
double ownUnits(const PresetField& f, float share)
{
    const auto bottom = static_cast<float>(f.minimum), top = static_cast<float>(f.maximum);
    return static_cast<double>(bottom + share * (top - bottom));
}

/** A value in the field's own units as its share of the field's range. */
double shareOfRange(const PresetField& f, double value)
{
    const auto span = f.maximum - f.minimum;
    return span > 0.0 && std::isfinite(value) ? (value - f.minimum) / span : 0.0;
}

double readNumber(const juce::String& text, double fallback)
{
    // Text that is not a number reads as 0; a non-finite number is no value at all.
    const auto value = tolvane::parseTypedNumber(text.toStdString());
    return value ? *value : fallback;
}
} // namespace

UserPresetStore::UserPresetStore(PresetStoreConfig config, juce::File file)
    : moveAside(moveAsideBroken), cfg(std::move(config)), presetsFile(file == juce::File() ? defaultFile(cfg) : file)
{
    if (cfg.v2From)
    {
        older = presetsFile;
        presetsFile = older.getSiblingFile("UserPresets.v2.xml");
        cfg.rootAttributes.set(migrations::MixLaw::kMarker, migrations::MixLaw::kMarkerValue);
        makeV2();
    }
    reload();
}

std::unique_ptr<juce::XmlElement> UserPresetStore::olderOnPresentLaw() const
{
    auto r = readDocument(older);
    if (r.state != OnDisk::presets)
        return nullptr;
    auto law = *cfg.v2From;
    law.absentMix = cfg.v2AbsentMix;
    law.halveUnmarkedPresets(*r.root);
    law.stamp(*r.root);
    return std::move(r.root);
}

void UserPresetStore::makeV2()
{
    if (presetsFile.exists() || !older.exists())
        return;
    const auto root = olderOnPresentLaw();
    if (root == nullptr)
        return; // unreadable now: the next opening tries again
    const auto text = root->toString();
    if (text.getNumBytesAsUTF8() > kOutsideXmlFileCap)
    {
        // Written out, the halved values would make a file this store could never read back: the older file
        // stays the only one, its presets are shown from it, and a write succeeds only once the list fits.
        v2Refused = true;
        std::fprintf(stderr, "%s: the presets would not fit in one file on the new mix law; %s is kept as it is.\n",
                     presetsFile.getFullPathName().toRawUTF8(), older.getFileName().toRawUTF8());
        return;
    }
    if (!presetsFile.getParentDirectory().createDirectory())
        return;
    tolvane::replaceFileAtomically(presetsFile, text);
}

UserPreset UserPresetStore::defaults() const
{
    UserPreset p;
    p.name = "Untitled";
    for (const auto& f : cfg.fields)
        p.values.push_back(f.fallback);
    return p;
}

std::vector<UserPreset> UserPresetStore::parse(const juce::String& text) const
{
    const auto root = tolvane::parseOutsideXml(text.toStdString());
    return root != nullptr ? fromRoot(*root) : std::vector<UserPreset>{};
}

bool UserPresetStore::isOlder(const juce::XmlElement& root) const
{
    return cfg.isLegacyLayout != nullptr && cfg.readLegacy != nullptr && cfg.isLegacyLayout(root);
}

std::vector<UserPreset> UserPresetStore::fromRoot(const juce::XmlElement& root) const
{
    std::vector<UserPreset> found;
    const bool older = isOlder(root);
    // The root's name is not checked: files written under an older name still load.
    for (auto* e : root.getChildIterator())
    {
        if (!e->getTagName().equalsIgnoreCase("preset"))
            continue;
        auto p = defaults();
        if (e->hasAttribute(kName))
            p.name = e->getStringAttribute(kName);
        if (older)
        {
            auto values = cfg.readLegacy(*e);
            values.resize(cfg.fields.size(), 0.0);
            p.values = std::move(values);
            found.push_back(std::move(p));
            continue;
        }
        for (size_t i = 0; i < cfg.fields.size(); ++i)
        {
            const auto& f = cfg.fields[i];
            if (!e->hasAttribute(f.attr))
                continue;
            const auto text = e->getStringAttribute(f.attr);
            if (f.kind == PresetField::f32 || f.kind == PresetField::optionalF32)
            {
                if (f.normalised)
                {
                    // Not clamped here: a value beyond the range stays as stored until it is applied.
                    const auto share = static_cast<float>(readNumber(text, std::nan("")));
                    p.values[i] = std::isnan(share) ? f.fallback : ownUnits(f, share);
                }
                else
                    p.values[i] = static_cast<double>(static_cast<float>(readNumber(text, f.fallback)));
            }
            else
                p.values[i] = text.getIntValue();
        }
        found.push_back(std::move(p));
    }
    return found;
}

void UserPresetStore::reload()
{
    pending.clear();
    auto r = readDocument(presetsFile);
    list = r.state == OnDisk::presets ? fromRoot(*r.root) : std::vector<UserPreset>{};
    olderLayout = r.state == OnDisk::presets && isOlder(*r.root);
    if (v2Refused && r.state == OnDisk::nothing)
        if (const auto root = olderOnPresentLaw())
            list = fromRoot(*root);
}

juce::String UserPresetStore::formatFloat(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(value));
    juce::String text(buffer, static_cast<size_t>(error == std::errc() ? end - buffer : 0));
    if (!text.containsAnyOf(".eE"))
        text << ".0";
    return text;
}

juce::String UserPresetStore::fieldText(const PresetField& f, double v)
{
    if ((f.kind == PresetField::optionalInt || f.kind == PresetField::optionalF32) && std::isnan(v))
        return {};
    if (f.kind == PresetField::f32 || f.kind == PresetField::optionalF32)
        return formatFloat(f.normalised ? shareOfRange(f, v) : v);
    return juce::String(static_cast<int>(std::lround(std::isfinite(v) ? v : f.fallback)));
}

juce::String UserPresetStore::documentText() const
{
    return documentFor(list);
}

juce::String UserPresetStore::documentFor(const std::vector<UserPreset>& presets) const
{
    juce::XmlElement root(cfg.rootTag);
    for (const auto& a : cfg.rootAttributes)
        root.setAttribute(a.name, a.value.toString());
    for (const auto& p : presets)
    {
        auto* e = root.createNewChildElement("preset");
        e->setAttribute(kName, p.name);
        for (size_t i = 0; i < cfg.fields.size(); ++i)
        {
            const auto& f = cfg.fields[i];
            const auto text = fieldText(f, i < p.values.size() ? p.values[i] : f.fallback);
            if (text.isNotEmpty())
                e->setAttribute(f.attr, text);
        }
    }
    // JUCE's standard text form: UTF-8 declaration, CR LF lines, long attribute lists wrapped at 60 columns.
    return root.toString();
}

juce::String UserPresetStore::entryKey(const UserPreset& p) const
{
    // An entry is known by what the file holds of it: two that write the same text are the same entry.
    juce::String key = p.name;
    for (size_t i = 0; i < cfg.fields.size(); ++i)
        key << '\x1f' << fieldText(cfg.fields[i], i < p.values.size() ? p.values[i] : cfg.fields[i].fallback);
    return key;
}

void UserPresetStore::apply(std::vector<UserPreset>& presets, const std::vector<Change>& changes) const
{
    for (size_t c = 0; c < changes.size();)
    {
        if (changes[c].kind == Change::put)
        {
            const auto& preset = changes[c++].preset;
            const auto same = std::find_if(presets.begin(), presets.end(),
                                           [&preset](const UserPreset& p) { return p.name == preset.name; });
            if (same != presets.end())
                *same = preset;
            else
                presets.push_back(preset);
            continue;
        }
        // A run of removals (all of the list when it was cleared) in one pass: each takes away one entry that
        // writes the same, the first in the file; one another copy removed already is simply not there.
        std::map<juce::String, int> gone;
        for (; c < changes.size() && changes[c].kind == Change::remove; ++c)
            ++gone[entryKey(changes[c].preset)];
        presets.erase(std::remove_if(presets.begin(), presets.end(),
                                     [this, &gone](const UserPreset& p)
                                     {
                                         const auto found = gone.find(entryKey(p));
                                         if (found == gone.end() || found->second == 0)
                                             return false;
                                         --found->second;
                                         return true;
                                     }),
                      presets.end());
    }
}

bool UserPresetStore::backUpOlderFile()
{
    // Something that exists there and is no folder is an earlier copy: it stays as it is. A folder (or a link to
    // one) is never removed, let alone with its contents: the copy then fails and nothing is written.
    const auto backup = backupFile();
    if (backup.getFullPathName().equalsIgnoreCase(presetsFile.getFullPathName()))
        return true;
    std::error_code error;
    const auto status = std::filesystem::status(backup.getFullPathName().toStdString(), error);
    if (std::filesystem::is_directory(status))
        return false;
    if (std::filesystem::exists(status))
        return true;
    // The copy is written like any of our files: in full beside it, then renamed into place (which also
    // replaces a link that leads nowhere, rather than writing through it).
    const auto bytes = readRegularFile(presetsFile.getFullPathName().toStdString(), nullptr, kOutsideXmlFileCap);
    return bytes && replaceFileAtomically(backup.getFullPathName().toStdString(), bytes->data(), bytes->size());
}

bool UserPresetStore::save()
{
    const auto target = presetsFile.getFullPathName().toStdString();
    FileLock lock(target);

    // Read again inside the lock: another copy of the pedal may have written since, and only this copy's own
    // changes go over what it wrote.
    const auto r = readDocument(presetsFile);
    // A file we could not read is the player's data all the same: keep it beside, never overwrite it.
    bool ok = r.state != OnDisk::unusable;
    // A file the player made read-only stays as it is, although the folder would let a new one take its place.
    // (Asked with the effective identity, which is the one the write would use.)
    if (ok && presetsFile.existsAsFile() &&
        ::faccessat(AT_FDCWD, presetsFile.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) != 0)
        ok = false;

    // Nothing to merge with (no file, or one that is not presets): this copy's own list, changes and all.
    std::vector<UserPreset> merged;
    if (r.state == OnDisk::presets)
    {
        merged = fromRoot(*r.root);
        apply(merged, pending);
    }
    else
        merged = list;

    backupFailed = false;
    if (ok && r.state == OnDisk::presets && isOlder(*r.root) && cfg.backupBeforeFirstLegacyRewrite &&
        !backUpOlderFile())
        backupFailed = true;
    ok = ok && !backupFailed;
    const auto text = documentFor(merged);
    // Never a file the reader would refuse: the one there stays as it is.
    tooLarge = text.getNumBytesAsUTF8() > kOutsideXmlFileCap;
    ok = ok && !tooLarge;
    if (ok && r.state == OnDisk::broken)
        ok = moveAside != nullptr && moveAside(presetsFile) != juce::File();
    if (ok)
        ok = replaceFileAtomically(presetsFile, text);
    if (ok)
    {
        list = std::move(merged);
        pending.clear();
        olderLayout = false;
    }
    writeFailed = !ok;
    return ok;
}

int UserPresetStore::indexOf(const juce::String& name) const
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int UserPresetStore::store(const UserPreset& preset)
{
    pending.push_back({Change::put, preset});
    apply(list, {pending.back()});
    save();
    return indexOf(preset.name);
}

bool UserPresetStore::removeAt(int position)
{
    if (position < 0 || position >= size())
        return false;
    pending.push_back({Change::remove, list[static_cast<size_t>(position)]});
    list.erase(list.begin() + position);
    save();
    return true;
}

void UserPresetStore::clear()
{
    // Every preset this copy shows; one another copy added meanwhile stays.
    for (auto& p : list)
        pending.push_back({Change::remove, std::move(p)});
    list.clear();
    save();
}

} // namespace tolvane::pedal
