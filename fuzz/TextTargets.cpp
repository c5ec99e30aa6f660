// Settings, tokens and the versions feed: the small text files every program reads at start, each through the
// reader the program uses, then written back and read again.

#include "fuzz/Targets.h"

#include "amp/tone3000/t3k/TokenStore.h"
#include "amp/tone3000/t3k/UiPrefs.h"
#include "framework/platform/DoorPropertiesFile.h"
#include "framework/platform/SettingsFile.h"
#include "framework/updates/TolvaneUpdates.h"

#include <juce_events/juce_events.h>

#include <string>

namespace tolvane::fuzz
{
namespace
{
namespace fs = std::filesystem;

/** A fresh folder of the target's own with the input written into it as `name`. */
juce::File inputFile(const char* target, const char* name, const std::uint8_t* data, std::size_t size)
{
    const fs::path folder = detail::scratchFolder() / target;
    detail::emptyFolder(folder);
    detail::writeBytes(folder / name, data, size);
    return juce::File(juce::String((folder / name).string()));
}

/** The options the programs open their settings files with. */
juce::PropertiesFile::Options settingsOptions(bool ignoreCase)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    options.ignoreCaseOfKeyNames = ignoreCase;
    return options;
}

/** Opens the file as a program does, reads `keys`, changes one value and reads the file again. */
void settingsRoundTrip(const juce::File& file, bool ignoreCase, std::initializer_list<const char*> keys)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        DoorPropertiesFile settings(file, settingsOptions(ignoreCase));
        for (const char* key : keys)
        {
            (void)settings.getValue(key);
            // A value holding XML is read back by JUCE's own parser (the wrapper's device set-up): it only ever
            // sees what JUCE's writer made of a tree the door built.
            (void)settings.getXmlValue(key);
        }
        settings.setValue("written", pass);
    }
}
} // namespace

int fuzzFace(const std::uint8_t* data, std::size_t size)
{
    settingsRoundTrip(inputFile("face", "Vantrel Face.settings", data, size), false, {"rippleStill"});
    return 0;
}

int fuzzBoard(const std::uint8_t* data, std::size_t size)
{
    settingsRoundTrip(inputFile("board", "board.settings", data, size), false, {"tunerTuning", "tunerHintSeen"});
    return 0;
}

int fuzzWrapper(const std::uint8_t* data, std::size_t size)
{
    // The stand-alone programs' own settings file, through the reader their application object uses.
    const auto file = inputFile("wrapper", "Vantrel.settings", data, size);
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto settings = SettingsFile::open(file);
        for (const char* key : {"audioSetup", "filterState", "shouldMuteInput"})
        {
            (void) settings->getValue(key);
            (void) settings->getXmlValue(key);
        }
        settings->setValue("written", pass);
        (void) settings->saveIfNeeded();
    }
    return 0;
}

int fuzzSession(const std::uint8_t* data, std::size_t size)
{
    const auto file = inputFile("session", t3k::ui::UiPrefs::kFileName, data, size);
    auto settings = t3k::ui::UiPrefs::openSettingsFile(file);
    t3k::ui::UiPrefs prefs(settings.get(), nullptr);
    (void)prefs.get("browse.sort");
    (void)prefs.pullLocked();
    prefs.set("browse.sort", "newest");
    prefs.sync();
    return 0;
}

int fuzzTokens(const std::uint8_t* data, std::size_t size)
{
    (void)t3k::ui::parseTokens(juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    const auto file = inputFile("tokens", "tokens.json", data, size);
    t3k::ui::TokenStore store(file);
    if (const auto tokens = store.read())
        (void)store.write(*tokens);
    return 0;
}

int fuzzFeed(const std::uint8_t* data, std::size_t size)
{
    // The feed as fetched (a local address reads the file the way a download is read), then as the cache.
    const auto feed = inputFile("feed", "versions.json", data, size);
    const auto document = TolvaneUpdates::fetch(feed.getFullPathName());
    (void)TolvaneUpdates::evaluate(document, "vantrel", "1.0.0", 1000000);
    const auto cacheFile = feed.getSiblingFile("update_check.json");
    (void)feed.copyFileTo(cacheFile);
    auto cache = TolvaneUpdates::readCache(cacheFile);
    (void)TolvaneUpdates::isFresh(cache, 1000000);
    (void)TolvaneUpdates::evaluate(cache, "vantrel", "1.0.0", 1000000);
    TolvaneUpdates::setProp(cache, "attempted", 1000000);
    TolvaneUpdates::writeCache(cacheFile, cache);
    (void)TolvaneUpdates::readCache(cacheFile);
    return 0;
}

std::vector<Target> textTargets()
{
    return {{"face", fuzzFace},       {"board", fuzzBoard},   {"wrapper", fuzzWrapper},
            {"session", fuzzSession}, {"tokens", fuzzTokens}, {"feed", fuzzFeed}};
}

} // namespace tolvane::fuzz
