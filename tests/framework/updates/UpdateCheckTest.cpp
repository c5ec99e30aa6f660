#include "framework/jobs/Jobs.h"
#include "framework/updates/TolvaneUpdates.h"

#include "tests/framework/common/TestHelpers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include <sys/stat.h>

namespace
{
using tolvane::Jobs;
using tolvane::TolvaneUpdates;
using tolvane::UpdateInfo;
using tolvane::test::LoopbackServer;
using tolvane::test::runMessagesFor;
using tolvane::test::runMessagesUntil;
using tolvane::test::ScopedEnvironment;

constexpr size_t kMaxFeedBytes = 262144;

juce::File temporaryFile(const char* name)
{
    return juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str())).getChildFile(name);
}

juce::String feedText(const juce::String& version = "0.2.0")
{
    return R"({"products": {"tervish": {"version": ")" + version +
           R"(", "url": "https://tolvane.com/tervish", "notes": "https://tolvane.com/tervish/notes"},
                            "sodrin": {"version": "9.9.9", "url": "https://tolvane.com/sodrin"}}})";
}

/** A JSON feed of exactly `size` bytes. */
std::string feedOfSize(size_t size)
{
    std::string text = feedText().toStdString();
    text.insert(text.size() - 1, R"(, "pad": "")");
    text.insert(text.size() - 2, std::string(size - text.size(), 'x'));
    return text;
}

LoopbackServer::Response ok(std::string body)
{
    LoopbackServer::Response response;
    response.headers = "Content-Type: application/json\r\n";
    response.body = std::move(body);
    return response;
}

/** Every check in these tests goes to its own cache file and its own feed; none touches the network. */
class UpdateCheckTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Jobs::refuseThreadsForTesting(false);
        Jobs::shutdown();
    }

    /** Starts a check of "tervish" 0.1.30 and collects what reaches the callback. */
    void start()
    {
        TolvaneUpdates("tervish", "0.1.30")
            .startAsync([results = results](UpdateInfo info) { results->push_back(std::move(info)); });
    }

    /** Waits for the cache to show a completed fetch. */
    bool waitForFetch()
    {
        return runMessagesUntil([this] { return TolvaneUpdates::readCache(cache).hasProperty("fetched"); });
    }

    void writeCacheText(const juce::String& text) { ASSERT_TRUE(cache.replaceWithText(text)); }

    const juce::File cache = temporaryFile("update_check.json");
    const juce::File feed = temporaryFile("versions.json");
    ScopedEnvironment cacheVariable{"TOLVANE_UPDATE_CACHE", cache.getFullPathName().toStdString()};
    ScopedEnvironment feedVariable{"TOLVANE_VERSIONS_URL", feed.getFullPathName().toStdString()};
    ScopedEnvironment switchVariable{"TOLVANE_NO_UPDATE_CHECK", std::nullopt};
    std::shared_ptr<std::vector<UpdateInfo>> results = std::make_shared<std::vector<UpdateInfo>>();
};

//==============================================================================
TEST_F(UpdateCheckTest, SwitchedOffTheCheckLeavesNoFileBehind)
{
    // The default location this time: nothing may appear in the application-data folder either.
    ScopedEnvironment defaultCache{"TOLVANE_UPDATE_CACHE", std::nullopt};
    const auto folder =
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Tolvane");
    ASSERT_EQ(TolvaneUpdates::cacheFile(), folder.getChildFile("update_check.json"));
    ASSERT_TRUE(feed.replaceWithText(feedText()));

    {
        ScopedEnvironment off{"TOLVANE_NO_UPDATE_CHECK", "1"};
        start();
        runMessagesFor(200);
        EXPECT_FALSE(folder.exists());
        EXPECT_TRUE(results->empty());
        EXPECT_EQ(Jobs::jobCount(), 0u);
    }

    // Set but empty: the check runs.
    ScopedEnvironment empty{"TOLVANE_NO_UPDATE_CHECK", ""};
    start();
    ASSERT_TRUE(runMessagesUntil([&] { return !results->empty(); }));
    EXPECT_TRUE(folder.getChildFile("update_check.json").existsAsFile());
    folder.deleteRecursively();
}

TEST_F(UpdateCheckTest, InsideAValidationToolNothingHappens)
{
    ASSERT_TRUE(feed.replaceWithText(feedText()));
    char* const original = program_invocation_short_name;
    std::string name = "PluginVal";
    program_invocation_short_name = name.data();
    start();
    program_invocation_short_name = original;

    runMessagesFor(200);
    EXPECT_FALSE(cache.exists());
    EXPECT_TRUE(results->empty());
}

TEST_F(UpdateCheckTest, StaleCacheFetchesTheFeedAndKeepsWhatItDoesNotKnow)
{
    ASSERT_TRUE(feed.replaceWithText(feedText()));
    writeCacheText(R"({"fetched": 5, "attempted": 5, "products": {"tervish": {"version": "0.1.0", "url": "u"}},
                       "snooze": {"sodrin": {"version": "9.9.9", "until": 99999999999}}, "keepMe": [1, 2]})");

    const auto before = TolvaneUpdates::nowSeconds();
    start();
    EXPECT_TRUE(results->empty()) << "never delivered inside startAsync";
    ASSERT_TRUE(runMessagesUntil([&] { return !results->empty(); }));
    const auto after = TolvaneUpdates::nowSeconds();

    ASSERT_EQ(results->size(), 1u);
    EXPECT_TRUE(results->front().available);
    EXPECT_EQ(results->front().version, "0.2.0");
    EXPECT_EQ(results->front().notes, "https://tolvane.com/tervish/notes");

    const auto stored = TolvaneUpdates::readCache(cache);
    EXPECT_GE((juce::int64)stored["fetched"], before);
    EXPECT_LE((juce::int64)stored["fetched"], after);
    EXPECT_EQ(stored["attempted"], stored["fetched"]);
    EXPECT_EQ(stored["products"]["tervish"]["version"], juce::var("0.2.0"));
    EXPECT_EQ(stored["snooze"]["sodrin"]["version"], juce::var("9.9.9"));
    EXPECT_EQ(stored["keepMe"].size(), 2);
}

TEST_F(UpdateCheckTest, FreshCacheAnswersWithoutFetchingOrWriting)
{
    const auto now = TolvaneUpdates::nowSeconds();
    const auto text = R"({"fetched": )" + juce::String(now - 60) + R"(, "products": {"tervish": {"version": "0.3.0",
                        "url": "https://tolvane.com/tervish", "important": true}}})";
    writeCacheText(text);
    const auto written = cache.loadFileAsString();

    start();
    EXPECT_TRUE(results->empty());
    ASSERT_TRUE(runMessagesUntil([&] { return !results->empty(); }));
    EXPECT_EQ(results->front().version, "0.3.0");
    EXPECT_TRUE(results->front().important);

    runMessagesFor(100);
    EXPECT_EQ(results->size(), 1u) << "at most one call";
    EXPECT_EQ(cache.loadFileAsString(), written) << "a fresh cache is not rewritten";
    EXPECT_EQ(Jobs::jobCount(), 0u);
}

TEST_F(UpdateCheckTest, NoNewerVersionUpdatesTheCacheButCallsNobody)
{
    ASSERT_TRUE(feed.replaceWithText(feedText("0.1.30")));
    start();
    ASSERT_TRUE(waitForFetch());
    runMessagesFor(100);
    EXPECT_TRUE(results->empty());
}

TEST_F(UpdateCheckTest, AFailedFetchLeavesOnlyTheAttemptAndHoldsTheNextCheckBack)
{
    ASSERT_TRUE(feed.replaceWithText(R"({"versions": {}})")); // no "products"
    const auto before = TolvaneUpdates::nowSeconds();
    start();

    const auto attempted = (juce::int64)TolvaneUpdates::readCache(cache)["attempted"];
    EXPECT_GE(attempted, before) << "written before the job starts";

    Jobs::shutdown(); // waits for the job

    EXPECT_FALSE(TolvaneUpdates::readCache(cache).hasProperty("fetched"));

    // Within the hour the next check answers from the cache, even with a good feed in place.
    ASSERT_TRUE(feed.replaceWithText(feedText()));
    start();
    runMessagesFor(200);
    EXPECT_EQ(Jobs::jobCount(), 0u);
    EXPECT_TRUE(results->empty());
}

TEST_F(UpdateCheckTest, WithoutAJobThreadTheCheckFailsQuietlyInsteadOfBlocking)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return ok(feedText().toStdString()); });
    ScopedEnvironment address{"TOLVANE_VERSIONS_URL", server.url("/versions.json")};
    Jobs::refuseThreadsForTesting(true);

    start();

    EXPECT_TRUE(server.requests().empty()) << "no network on the calling (message) thread";
    EXPECT_TRUE(TolvaneUpdates::readCache(cache).hasProperty("attempted"));
    EXPECT_FALSE(TolvaneUpdates::readCache(cache).hasProperty("fetched"));
    runMessagesFor(100);
    EXPECT_TRUE(results->empty());
}

//==============================================================================
TEST_F(UpdateCheckTest, LoopbackFeedIsFetchedWithTheHouseUserAgent)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return ok(feedText().toStdString()); });
    ScopedEnvironment address{"TOLVANE_VERSIONS_URL", server.url("/versions.json")};

    start();
    ASSERT_TRUE(runMessagesUntil([&] { return !results->empty(); }));
    EXPECT_EQ(results->front().version, "0.2.0");
    EXPECT_EQ(TolvaneUpdates::readCache(cache)["products"]["sodrin"]["version"], juce::var("9.9.9"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/versions.json");

    juce::StringArray agents;
    for (auto& line : juce::StringArray::fromLines(juce::String(requests[0].head)))
        if (line.startsWithIgnoreCase("user-agent:"))
            agents.add(line);
    EXPECT_EQ(agents, juce::StringArray("User-Agent: Tolvane-Update-Check/1"));
}

TEST_F(UpdateCheckTest, FetchFollowsTwoRedirectsButNotThree)
{
    LoopbackServer server(
        [](const LoopbackServer::Request& request)
        {
            if (request.path == "/feed")
                return ok(feedText().toStdString());
            // "/hop/N" sends on to "/hop/N-1", and "/hop/1" to the feed.
            const int n = std::stoi(request.path.substr(5));
            return tolvane::test::redirectTo(n == 1 ? "/feed" : "/hop/" + std::to_string(n - 1));
        });

    EXPECT_TRUE(TolvaneUpdates::fetch(server.url("/hop/2"))["products"].isObject());
    EXPECT_TRUE(TolvaneUpdates::fetch(server.url("/hop/3")).isVoid());
}

TEST_F(UpdateCheckTest, FetchCapsTheBodyAt262144Bytes)
{
    LoopbackServer server([](const LoopbackServer::Request& request)
                          { return ok(feedOfSize(request.path == "/exact" ? kMaxFeedBytes : kMaxFeedBytes + 1)); });

    EXPECT_TRUE(TolvaneUpdates::fetch(server.url("/exact"))["products"].isObject());
    EXPECT_TRUE(TolvaneUpdates::fetch(server.url("/over")).isVoid());
}

TEST_F(UpdateCheckTest, FetchRejectsBodiesThatAreNotWholeJson)
{
    LoopbackServer server(
        [](const LoopbackServer::Request& request)
        {
            if (request.path == "/cut")
            {
                // The connection ends early; what came is a complete object, but not the whole body.
                auto response = ok(R"({"products": {}})");
                response.declaredLength = 4000;
                return response;
            }
            if (request.path == "/empty")
                return ok("");
            return ok("<html>Service unavailable</html>");
        });

    EXPECT_TRUE(TolvaneUpdates::fetch(server.url("/cut")).isVoid());
    EXPECT_TRUE(TolvaneUpdates::fetch(server.url("/empty")).isVoid());
    EXPECT_TRUE(TolvaneUpdates::fetch(server.url("/html")).isVoid());
    EXPECT_TRUE(TolvaneUpdates::fetch(feed.getFullPathName() + "-missing").isVoid());
}

TEST_F(UpdateCheckTest, AFeedNestedTooDeeplyIsAFailedFetch)
{
    // Well under the size cap, and deep enough to overflow the job thread's stack in a recursive parser; behind
    // a single-quoted string, which a nesting count of its own once read differently from JUCE's parser.
    const std::string deep = R"({"products":['"',)" + std::string(150000, '[');
    ASSERT_LT(deep.size(), kMaxFeedBytes);
    LoopbackServer server([&deep](const LoopbackServer::Request&) { return ok(deep); });
    ScopedEnvironment address{"TOLVANE_VERSIONS_URL", server.url("/versions.json")};

    start();
    ASSERT_TRUE(runMessagesUntil([&] { return !server.requests().empty(); }));
    Jobs::shutdown(); // waits for the job
    EXPECT_FALSE(TolvaneUpdates::readCache(cache).hasProperty("fetched"));
    EXPECT_TRUE(TolvaneUpdates::readCache(cache).hasProperty("attempted"));
    EXPECT_TRUE(results->empty());

    // The same text from a file, and a feed of ordinary depth still reads.
    ASSERT_TRUE(feed.replaceWithText(juce::String(deep)));
    EXPECT_TRUE(TolvaneUpdates::fetch(feed.getFullPathName()).isVoid());
    ASSERT_TRUE(feed.replaceWithText(feedText()));
    EXPECT_TRUE(TolvaneUpdates::fetch(feed.getFullPathName())["products"].isObject());
}

TEST_F(UpdateCheckTest, AStallingFeedIsCancelledAtShutdown)
{
    LoopbackServer server(
        [](const LoopbackServer::Request&)
        {
            LoopbackServer::Response response = ok(R"({"products": )");
            response.stall = true; // fast enough that no time-out of the client ever fires
            return response;
        });
    ScopedEnvironment address{"TOLVANE_VERSIONS_URL", server.url("/versions.json")};

    start();
    ASSERT_TRUE(runMessagesUntil([&] { return server.stallStarted(); }));
    Jobs::shutdown();

    // Had the cancel hook not broken the read, shutdown would have waited for the server to give up.
    EXPECT_FALSE(server.stallRanOut());
    EXPECT_FALSE(TolvaneUpdates::readCache(cache).hasProperty("fetched"));
    runMessagesFor(100);
    EXPECT_TRUE(results->empty());
}

//==============================================================================
TEST_F(UpdateCheckTest, CacheIsWrittenWholeAsCrLfJsonAndABrokenOneIsKeptAside)
{
    writeCacheText("{\"products\": {\"tervish\": ");
    EXPECT_EQ(TolvaneUpdates::readCache(cache).getDynamicObject()->getProperties().size(), 0);

    juce::var fresh(new juce::DynamicObject());
    TolvaneUpdates::setProp(fresh, "attempted", 42);
    TolvaneUpdates::writeCache(cache, fresh);

    EXPECT_EQ((int)TolvaneUpdates::readCache(cache)["attempted"], 42);
    const auto written = cache.loadFileAsString();
    EXPECT_TRUE(written.contains("\r\n"));
    EXPECT_FALSE(written.replace("\r\n", "").containsChar('\n'));
    EXPECT_FALSE(written.startsWithChar((juce::juce_wchar)0xfeff));

    const auto aside =
        cache.getParentDirectory().findChildFiles(juce::File::findFiles, false, "update_check.json.broken-*");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].loadFileAsString(), "{\"products\": {\"tervish\": ");

    // Nothing but the cache and the copy: the temporary file was renamed into place.
    EXPECT_EQ(cache.getParentDirectory().getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
              2);
    EXPECT_EQ(cache.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST_F(UpdateCheckTest, ACacheNestedTooDeeplyIsBrokenAndKeptAside)
{
    const std::string deep = R"({"snooze":)" + std::string(150000, '[') + std::string(150000, ']') + "}";
    writeCacheText(juce::String(deep));
    EXPECT_EQ(TolvaneUpdates::readCache(cache).getDynamicObject()->getProperties().size(), 0);

    TolvaneUpdates::writeSnooze("tervish", "0.2.0");
    EXPECT_TRUE(TolvaneUpdates::readCache(cache)["snooze"]["tervish"].isObject());
    const auto aside =
        cache.getParentDirectory().findChildFiles(juce::File::findFiles, false, "update_check.json.broken-*");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].getSize(), static_cast<juce::int64>(deep.size()));
}

TEST_F(UpdateCheckTest, ANamedPipeForTheCacheHoldsNothingUpAndIsMovedAside)
{
    ASSERT_EQ(::mkfifo(cache.getFullPathName().toRawUTF8(), 0644), 0);
    auto read = std::async(std::launch::async, [this] { return TolvaneUpdates::readCache(cache); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "waited on a named pipe";
    EXPECT_EQ(read.get().getDynamicObject()->getProperties().size(), 0);

    juce::var fresh(new juce::DynamicObject());
    TolvaneUpdates::setProp(fresh, "attempted", 42);
    TolvaneUpdates::writeCache(cache, fresh);
    EXPECT_EQ((int)TolvaneUpdates::readCache(cache)["attempted"], 42);
    EXPECT_EQ(cache.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "update_check.json.broken-*"), 1);
}

TEST_F(UpdateCheckTest, SnoozeWritesASevenDayEntryAndKeepsTheRest)
{
    writeCacheText(R"({"fetched": 7, "products": {"tervish": {"version": "0.2.0", "url": "https://t"}},
                       "snooze": {"sodrin": {"version": "9.9.9", "until": 123},
                                  "tervish": {"version": "0.1.99", "until": 5, "old": true}}})");

    const auto before = TolvaneUpdates::nowSeconds();
    TolvaneUpdates::writeSnooze("tervish", "0.2.0");
    const auto after = TolvaneUpdates::nowSeconds();

    const auto stored = TolvaneUpdates::readCache(cache);
    const auto entry = stored["snooze"]["tervish"];
    EXPECT_EQ(entry["version"], juce::var("0.2.0"));
    EXPECT_GE((juce::int64)entry["until"], before + 604800);
    EXPECT_LE((juce::int64)entry["until"], after + 604800);
    EXPECT_FALSE(entry.hasProperty("old")) << "the product's earlier snooze is replaced whole";
    EXPECT_EQ((int)stored["snooze"]["sodrin"]["until"], 123);
    EXPECT_EQ((int)stored["fetched"], 7);

    EXPECT_TRUE(TolvaneUpdates::evaluate(stored, "tervish", "0.1.30", after).snoozed);
    EXPECT_FALSE(TolvaneUpdates::evaluate(stored, "tervish", "0.1.30", (juce::int64)entry["until"]).snoozed);

    // A cache without a snooze object, or none at all, gets one.
    cache.deleteFile();
    TolvaneUpdates::writeSnooze("sodrin", "1.0.0");
    EXPECT_EQ(TolvaneUpdates::readCache(cache)["snooze"]["sodrin"]["version"], juce::var("1.0.0"));
}

} // namespace
