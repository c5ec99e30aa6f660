#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace t3k::ui
{

/** The TONE3000 client's small key/value store: texts under case-sensitive text keys, kept in the session
    settings file that every running program of the family shares. Each change is a read-modify-write under
    the named inter-process lock, and each change, removal or `sync` first takes in what other programs
    wrote and tells the listeners which keys changed. Without a file (the offline fixture) it lives in
    memory only and never touches the disk.

    The lock is waited for at most 500 ms; after that the operation goes on unguarded, so a program stuck
    holding it never freezes the face. Every call, and every notification, is on the message thread. */
class UiPrefs
{
public:
    /** Told of every key whose value changed, here or in another program. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void prefChanged(const juce::String& key) = 0;
    };

    /** The name of the inter-process lock the store and every program sharing the file take. */
    static constexpr const char* kLockName = "TolvaneVantrelT3K";

    /** The lock of the settings in `folder`, as `juce::InterProcessLock` takes it: the hidden file
        ".TolvaneVantrelT3K.lock" beside them (one per user and folder; a lock file in the shared temporary folder,
        made by one user, cannot be opened by another, and would be left there). */
    static juce::String lockPathFor(const juce::File& folder);

    /** The settings file's name. */
    static constexpr const char* kFileName = "session.settings";

    /** Opens the session settings file `file` as the store expects it: XML, case-sensitive keys, no timed
        saving, and no process lock of its own (the store takes the lock itself with a time-out, where the
        file's own reload and save would wait for ever). A file that is not a regular file or nests deeper
        than our formats may is moved aside (the framework's settings file reads it through the door; JUCE's
        parser never does). Nothing when such a file could not be moved. */
    static std::unique_ptr<juce::PropertiesFile> openSettingsFile(const juce::File& file);

    /** A store over `file` and `lock`, both owned by the caller and outliving the store; with no file the
        store is in memory mode. */
    UiPrefs(juce::PropertiesFile* file, juce::InterProcessLock* lock);

    /** Memory mode. */
    UiPrefs();

    /** Saves what is still unsaved (only after a save that failed). Deletes neither the file nor the lock. */
    ~UiPrefs();

    /** False in memory mode. */
    bool hasFile() const noexcept { return file != nullptr; }

    /** The value of `key`, or empty. Answers from memory: no lock, no disk (call `sync` first for other
        programs' latest values). */
    juce::String get(const juce::String& key) const;

    /** Stores `value` under `key`; the file is on disk when this returns. Setting the value a key already
        has writes nothing and notifies nothing for that key. */
    void set(const juce::String& key, const juce::String& value);

    /** Removes `key`; an absent key writes nothing. */
    void remove(const juce::String& key);

    /** Takes in what other programs wrote and notifies the keys that changed. Nothing in memory mode. */
    void sync();

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** Calls `prefChanged` for every key in order on every listener (listeners may come and go meanwhile). */
    void notify(const juce::StringArray& keys);

    /** Reloads the file and returns the keys whose value differs between memory and disk: first those held
        before that are gone or changed (in their old order), then the new ones (in the file's order). A
        file that is missing or a folder changes nothing; one that cannot be read back changes nothing and
        is moved aside before the next save replaces it. Only with the lock held. */
    juce::StringArray pullLocked();

private:
    class LockScope;

    bool saveLocked();

    juce::PropertiesFile* file = nullptr;
    juce::InterProcessLock* lock = nullptr;
    std::map<juce::String, juce::String> memory;
    juce::ListenerList<Listener> listeners;
    bool unreadable = false; // the file on disk could not be read back at the last reload

    JUCE_DECLARE_NON_COPYABLE(UiPrefs)
};

} // namespace t3k::ui
