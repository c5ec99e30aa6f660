#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tolvane
{

/** The outcome of an update check for one product. */
struct UpdateInfo
{
    bool available = false; ///< the feed names a version newer than the running one
    bool important = false; ///< the feed marks the release important
    bool snoozed = false;   ///< the player snoozed exactly this version and the snooze has not run out
    juce::String version;   ///< the feed's version text, trimmed
    juce::String url;       ///< the download page, trimmed
    juce::String notes;     ///< the release notes, trimmed; may be empty
};

/** Asks, at most once a day, whether a newer version of a product exists.

    All programs of a user share one cache file, "update_check.json" in the "Tolvane" folder of the
    application-data folder (`TOLVANE_UPDATE_CACHE` names another): the last versions feed ("products"),
    the times of the last fetch ("fetched") and attempt ("attempted"), and per-product snoozes ("snooze").
    When the cache is stale the feed is fetched on a background job (`tolvane::Jobs`). Nothing is reported
    when there is no newer version, inside plug-in validation tools, when `TOLVANE_NO_UPDATE_CHECK` is set,
    or when anything fails; the check never blocks and never shows an error.

    Everything runs on the message thread except `fetch` and the second half of a check, which run on the
    job. The cache file is not locked: the last writer wins. */
class TolvaneUpdates
{
public:
    juce::String productId;      ///< lower-case product name: the key under "products" and "snooze"
    juce::String currentVersion; ///< the running build's version, dotted numbers

    TolvaneUpdates() = default;
    TolvaneUpdates(juce::String id, juce::String version);

    /** Starts the check and returns at once. `onResult` is called later on the message thread, at most once,
        and only with a result whose `available` is true; it must guard itself against its owner having gone
        (faces capture a weak reference to themselves). Message thread. */
    void startAsync(std::function<void(UpdateInfo)> onResult) const;

    /** The same for a product named at the call. */
    static void startAsync(const juce::String& productId,
                           const juce::String& currentVersion,
                           std::function<void(UpdateInfo)> onResult);

    /** The cache file's location. Creates nothing. */
    static juce::File cacheFile();

    /** The cache as a JSON object; an empty object when the file is missing, empty, not JSON or not an
        object. Never anything but an object. */
    static juce::var readCache(const juce::File& file);

    /** Writes `cache` as indented JSON (CR LF line ends, UTF-8) through a temporary sibling and a rename,
        creating the folder when needed. A file that exists but does not hold a JSON object is first moved
        aside to "update_check.json.broken-<unix time>"; if that fails, nothing is written. Failures are
        otherwise ignored. */
    static void writeCache(const juce::File& file, const juce::var& cache);

    /** Sets `object[name] = value`, first making `object` an empty JSON object if it is not one. */
    static void setProp(juce::var& object, const juce::Identifier& name, const juce::var& value);

    /** Whether a check may answer from `cache` without fetching at time `now` (seconds): a feed fetched
        less than 86400 s ago, or an attempt at most 3599 s ago. A time in the future counts as fresh. */
    static bool isFresh(const juce::var& cache, juce::int64 now);

    /** The result for `productId` at `currentVersion` from a document holding "products" and optionally
        "snooze" (the cache, or a fetched feed), at time `now` (seconds). */
    static UpdateInfo evaluate(const juce::var& document,
                               const juce::String& productId,
                               const juce::String& currentVersion,
                               juce::int64 now);

    /** Fetches and parses the versions feed: a local file when the address starts with "/", otherwise an
        HTTP(S) GET ("User-Agent: Tolvane-Update-Check/1", 5 s connection time-out, at most 2 redirects,
        at most 262144 bytes). On a job thread a cancel hook breaks the read at shutdown. Returns a void
        value on any failure. Blocks: never call it on the message thread. */
    static juce::var fetch(const juce::String& address);

    /** Snoozes `version` of `productId` for seven days: reads the cache, sets "snooze"/`productId` to a new
        object with "version" and "until" = now + 604800 (other products' snoozes stay), writes it.
        The snooze action a face hands to its `UpdateChip`. Message thread. */
    static void writeSnooze(const juce::String& productId, const juce::String& version);

    /** The time as the cache counts it: whole seconds since 1970-01-01 UTC. */
    static juce::int64 nowSeconds();
};

/** Compares two dotted version texts: positive when `a` is newer, negative when `b` is, 0 when equal.
    Each part counts its leading digits ("3-beta" is 3, "v1" is 0); missing parts count 0, so 1.2 == 1.2.0. */
int compareVersions(const juce::String& a, const juce::String& b);

/** Whether this process is a plug-in validation tool, in which the update check stays silent. */
bool isValidatorHost();

/** Whether a lower-case process name is one of the validation tools': it contains "auval", "vst3_helper"
    or "pluginval", or is "validator.exe" or "validator". */
bool isValidatorProcessName(const juce::String& lowerCaseName);

} // namespace tolvane
