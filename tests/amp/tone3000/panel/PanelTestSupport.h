#pragma once

// What the TONE3000 panel's suites share: letting posted messages arrive, forgetting the stored sign-in, and
// pointing the session a panel will open at a test service.

#include "amp/tone3000/Session.h"
#include "amp/tone3000/t3k/ServiceSettings.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "amp/tone3000/t3k/UiPrefs.h"
#include "tests/framework/common/TestHelpers.h"

#include <juce_events/juce_events.h>

#include <filesystem>
#include <string>

namespace vantrel::t3k::test
{

using tolvane::test::settle;

/** Removes the stored sign-in, so each test starts signed out. */
inline void forgetSignIn()
{
    ::t3k::ui::TokenStore(::t3k::ui::TokenStore::defaultFile()).erase();
}

/** Points the session of the library at `libraryRoot` at `base` with a client key of its own (a set-up
    service), signed out. */
inline void configureService(const std::filesystem::path& libraryRoot, const std::string& base)
{
    using namespace ::t3k::ui;
    const juce::File sessionFolder = Session::folderFor(juce::File(juce::String(libraryRoot.string())));
    sessionFolder.createDirectory();
    auto file = UiPrefs::openSettingsFile(sessionFolder.getChildFile(UiPrefs::kFileName));
    juce::InterProcessLock lock(UiPrefs::lockPathFor(sessionFolder));
    UiPrefs prefs(file.get(), &lock);
    prefs.set(ServiceSettings::kBaseUrlKey, base);
    prefs.set(ServiceSettings::kClientIdKey, "t3k_pub_testclient0000000000000000000000");
}

/** Points the session of the library at `libraryRoot` at `base`, signed in. */
inline void useService(const std::filesystem::path& libraryRoot, const std::string& base)
{
    configureService(libraryRoot, base);
    ::t3k::ui::TokenStore(::t3k::ui::TokenStore::defaultFile()).write({"acc", "ref", juce::Time::currentTimeMillis() + 3600000});
}

} // namespace vantrel::t3k::test
