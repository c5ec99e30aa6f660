#include "framework/updates/TolvaneUpdates.h"
#include "framework/platform/Environment.h"

#include "framework/jobs/Jobs.h"
#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeJson.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include <cerrno> // program_invocation_short_name
#include <sys/stat.h>
#include <vector>

#ifndef TOLVANE_VERSIONS_FEED_URL
#error "TOLVANE_VERSIONS_FEED_URL must name the maker's versions feed (a setting of the build)"
#endif

namespace tolvane
{
namespace
{
constexpr juce::int64 kFetchedFreshSeconds = 86400;   // a fetched feed answers for a day
constexpr juce::int64 kAttemptQuietSeconds = 3599;    // a failed attempt is not retried within the hour
constexpr juce::int64 kSnoozeSeconds = 7 * 24 * 3600; // "Remind me in 7 days"
constexpr int kConnectTimeoutMs = 5000;
constexpr int kMaxRedirects = 2;
constexpr int kChunkBytes = 8192;
constexpr size_t kMaxFeedBytes = 262144;

bool isObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

constexpr size_t kMaxCacheBytes = 1048576; // the cache holds the feed and a few dates

/** Parses a JSON text of ours (the feed, the cache) through the framework's door. */
bool parseJson(const juce::String& text, juce::var& parsed)
{
    return parseOutsideJson(text, parsed);
}

/** The text of a file, read only when it is a regular file of at most `maxBytes` (a named pipe there would
    otherwise hold the program at start); empty otherwise. */
juce::String readSmallFile(const juce::File& file, size_t maxBytes)
{
    const auto text = readRegularFile(file.getFullPathName().toStdString(), nullptr, maxBytes);
    return text ? juce::String::fromUTF8(text->data(), static_cast<int>(text->size())) : juce::String();
}

/** A time in seconds from the cache or the feed; 0 for anything that is no number of seconds a clock can hold (a
    double beyond the 64-bit range would be undefined to convert). */
juce::int64 secondsOf(const juce::var& value)
{
    if (value.isDouble())
    {
        const double seconds = static_cast<double>(value);
        return std::isfinite(seconds) && std::abs(seconds) < 9.0e18 ? static_cast<juce::int64>(seconds) : 0;
    }
    return static_cast<juce::int64>(value);
}

/** `object[name]`, or void when `object` is not a JSON object. */
juce::var member(const juce::var& object, const juce::String& name)
{
    if (auto* o = object.getDynamicObject(); o != nullptr && name.isNotEmpty())
        return o->getProperty(juce::Identifier(name));
    return {};
}

void post(std::function<void(UpdateInfo)> onResult, UpdateInfo info)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    juce::MessageManager::callAsync([onResult = std::move(onResult), info = std::move(info)] { onResult(info); });
}

/** The second half of a check, on its job. */
void checkOnJob(const juce::File& file,
                const juce::String& productId,
                const juce::String& currentVersion,
                const juce::String& address,
                std::function<void(UpdateInfo)>& onResult)
{
    // Without a thread of its own the check would hold the caller (the message thread) on the network. The
    // attempt is already written, so it is simply tried again later.
    if (Jobs::Job::currentRef() == nullptr)
        return;

    const auto document = TolvaneUpdates::fetch(address);
    const auto products = member(document, "products");
    if (!isObject(products))
        return;

    // Read again: another program or the snooze action may have written meanwhile.
    auto cache = TolvaneUpdates::readCache(file);
    const auto now = TolvaneUpdates::nowSeconds();
    TolvaneUpdates::setProp(cache, "fetched", now);
    TolvaneUpdates::setProp(cache, "attempted", now);
    TolvaneUpdates::setProp(cache, "products", products);
    TolvaneUpdates::writeCache(file, cache);

    auto info = TolvaneUpdates::evaluate(cache, productId, currentVersion, now);
    if (info.available)
        post(std::move(onResult), std::move(info));
}

/** The body of an HTTP(S) feed, or empty on any failure or cancellation. */
juce::String download(const juce::String& address)
{
    auto* const job = Jobs::Job::currentRef();
    const auto toldToStop = [job] { return job != nullptr && job->cancelled(); };

    juce::WebInputStream stream(juce::URL(address), false);
    stream.withExtraHeaders("User-Agent: Tolvane-Update-Check/1\r\n")
        .withConnectionTimeout(kConnectTimeoutMs)
        .withNumRedirectsToFollow(kMaxRedirects);

    // Declared after the stream, so the hook is gone before the stream it cancels.
    struct Unhook
    {
        Jobs::Job* job;
        ~Unhook()
        {
            if (job != nullptr)
                job->clearCancelHook();
        }
    } unhook{job};

    if (job != nullptr)
        job->setCancelHook([&stream] { stream.cancel(); });

    if (toldToStop() || !stream.connect(nullptr))
        return {};

    juce::MemoryBlock body;
    std::vector<char> chunk(kChunkBytes);
    while (!stream.isExhausted() && !toldToStop())
    {
        const int got = stream.read(chunk.data(), kChunkBytes);
        if (got <= 0)
            break;
        body.append(chunk.data(), (size_t)got);
        if (body.getSize() > kMaxFeedBytes)
            return {};
    }

    // A transfer that broke off (time-out, reset, cancellation) may leave a prefix that happens to parse.
    if (toldToStop() || stream.isError())
        return {};

    return juce::String::createStringFromData(body.getData(), (int)body.getSize());
}

juce::int64 leadingNumber(const juce::String& part)
{
    juce::int64 value = 0;
    for (auto p = part.getCharPointer(); !p.isEmpty() && *p >= '0' && *p <= '9'; ++p)
        if (value < (juce::int64)1e15) // versions are small; an absurd run saturates rather than overflows
            value = value * 10 + (*p - '0');
    return value;
}

std::vector<juce::int64> versionParts(const juce::String& text)
{
    std::vector<juce::int64> parts;
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return parts;

    for (auto& part : juce::StringArray::fromTokens(trimmed, ".", ""))
        parts.push_back(leadingNumber(part));
    return parts;
}
} // namespace

//==============================================================================
TolvaneUpdates::TolvaneUpdates(juce::String id, juce::String version)
    : productId(std::move(id)), currentVersion(std::move(version))
{
}

void TolvaneUpdates::startAsync(std::function<void(UpdateInfo)> onResult) const
{
    startAsync(productId, currentVersion, std::move(onResult));
}

void TolvaneUpdates::startAsync(const juce::String& productId,
                                const juce::String& currentVersion,
                                std::function<void(UpdateInfo)> onResult)
{
    if (isValidatorHost() || environment("TOLVANE_NO_UPDATE_CHECK").isNotEmpty() || !onResult)
        return;

    const auto file = cacheFile();
    const auto now = nowSeconds();
    auto cache = readCache(file);

    if (isFresh(cache, now))
    {
        auto info = evaluate(cache, productId, currentVersion, now);
        if (info.available)
            post(std::move(onResult), std::move(info));
        return;
    }

    // Written before the job starts, so a failed or cancelled fetch is not retried for an hour by any program.
    setProp(cache, "attempted", now);
    writeCache(file, cache);

    auto address = environment("TOLVANE_VERSIONS_URL");
    if (address.isEmpty())
        address = TOLVANE_VERSIONS_FEED_URL;

    Jobs::launch([file, productId, currentVersion, address, onResult = std::move(onResult)]() mutable
                 { checkOnJob(file, productId, currentVersion, address, onResult); });
}

juce::File TolvaneUpdates::cacheFile()
{
    const auto custom = environment("TOLVANE_UPDATE_CACHE");
    if (custom.isNotEmpty())
        return juce::File::isAbsolutePath(custom) ? juce::File(custom)
                                                  : juce::File::getCurrentWorkingDirectory().getChildFile(custom);

    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Tolvane")
        .getChildFile("update_check.json");
}

juce::var TolvaneUpdates::readCache(const juce::File& file)
{
    const auto text = readSmallFile(file, kMaxCacheBytes);
    juce::var parsed;
    if (parseJson(text, parsed) && isObject(parsed))
        return parsed;
    return juce::var(new juce::DynamicObject());
}

void TolvaneUpdates::writeCache(const juce::File& file, const juce::var& cache)
{
    if (!isObject(cache))
        return;

    // What another program or an older version left there is kept aside rather than lost.
    const auto path = file.getFullPathName().toStdString();
    struct stat info = {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    {
        const auto text = readRegularFile(path, nullptr, kMaxCacheBytes);
        juce::var existing;
        const bool usable = (text && text->empty()) ||
                            (text && parseOutsideJson(std::string_view(*text), existing) && isObject(existing));
        if (!usable && moveAsideBroken(file) == juce::File())
            return;
    }

    replaceFileAtomically(file, juce::JSON::toString(cache));
}

void TolvaneUpdates::setProp(juce::var& object, const juce::Identifier& name, const juce::var& value)
{
    if (!isObject(object))
        object = juce::var(new juce::DynamicObject());
    object.getDynamicObject()->setProperty(name, value);
}

bool TolvaneUpdates::isFresh(const juce::var& cache, juce::int64 now)
{
    const auto fetched = secondsOf(member(cache, "fetched"));
    const auto attempted = secondsOf(member(cache, "attempted"));
    const bool haveProducts = isObject(member(cache, "products"));

    return (haveProducts && fetched > 0 && now - fetched < kFetchedFreshSeconds) ||
           (attempted > 0 && now - attempted <= kAttemptQuietSeconds);
}

UpdateInfo TolvaneUpdates::evaluate(const juce::var& document,
                                    const juce::String& productId,
                                    const juce::String& currentVersion,
                                    juce::int64 now)
{
    UpdateInfo info;
    const auto entry = member(member(document, "products"), productId);
    if (!isObject(entry))
        return info;

    info.version = member(entry, "version").toString().trim();
    info.url = member(entry, "url").toString().trim();
    info.notes = member(entry, "notes").toString().trim();
    info.important = (bool)member(entry, "important");

    if (info.version.isEmpty() || info.url.isEmpty())
        return info;

    info.available = compareVersions(info.version, currentVersion) > 0;

    const auto snooze = member(member(document, "snooze"), productId);
    if (isObject(snooze) && member(snooze, "version").toString().trim() == info.version)
        info.snoozed = now < secondsOf(member(snooze, "until"));

    return info;
}

juce::var TolvaneUpdates::fetch(const juce::String& address)
{
    const auto text =
        address.startsWithChar('/') ? readSmallFile(juce::File(address), kMaxFeedBytes) : download(address);
    if (text.isEmpty())
        return {};

    juce::var parsed;
    if (!parseJson(text, parsed))
        return {};
    return parsed;
}

void TolvaneUpdates::writeSnooze(const juce::String& productId, const juce::String& version)
{
    if (productId.isEmpty())
        return;

    const auto file = cacheFile();
    auto cache = readCache(file);

    auto snooze = member(cache, "snooze");
    if (!isObject(snooze))
    {
        snooze = juce::var(new juce::DynamicObject());
        setProp(cache, "snooze", snooze);
    }

    juce::var entry(new juce::DynamicObject());
    setProp(entry, "version", version);
    setProp(entry, "until", nowSeconds() + kSnoozeSeconds);
    setProp(snooze, juce::Identifier(productId), entry); // `snooze` is the cache's own object

    writeCache(file, cache);
}

juce::int64 TolvaneUpdates::nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

//==============================================================================
int compareVersions(const juce::String& a, const juce::String& b)
{
    const auto left = versionParts(a), right = versionParts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i)
    {
        const auto l = i < left.size() ? left[i] : 0;
        const auto r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l > r ? 1 : -1;
    }
    return 0;
}

bool isValidatorProcessName(const juce::String& name)
{
    return name.contains("auval") || name.contains("vst3_helper") || name.contains("pluginval") ||
           name == "validator.exe" || name == "validator";
}

bool isValidatorHost()
{
    auto name = juce::String::fromUTF8(program_invocation_short_name != nullptr ? program_invocation_short_name : "")
                    .toLowerCase();
    if (name.isEmpty())
        name = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileName().toLowerCase();
    if (name.isEmpty())
        name = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName().toLowerCase();
    return isValidatorProcessName(name);
}

} // namespace tolvane
