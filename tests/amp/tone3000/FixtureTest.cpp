// The offline fixture: which recorded file answers which request, and a session opened on it (memory
// preferences and tokens, signed in, pictures served from its files). The session's network road is proven
// by the catalogue, picture and download tests against loopback servers.
#include "amp/tone3000/FixtureTransport.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "tests/amp/tone3000/T3kHarness.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace vantrel::t3k;
using namespace vantrel::t3k::test;
namespace fs = std::filesystem;

fs::path committedFixture()
{
    return tolvane::test::fixturesDir() / "t3k";
}

/** A copy of the committed fixture that a test may change. */
fs::path fixtureCopy()
{
    const auto copy = tolvane::test::temporaryFolder() / "fixture";
    fs::copy(committedFixture(), copy, fs::copy_options::recursive);
    return copy;
}

t3k::ui::HttpResponse ask(FixtureTransport& transport, const juce::String& path, const char* method = "GET")
{
    t3k::ui::HttpRequest request;
    request.url = "https://tone3000.invalid" + path;
    request.method = method;
    std::optional<t3k::ui::HttpResponse> got;
    transport.send(request, [&](t3k::ui::HttpResponse r) { got = r; });
    EXPECT_TRUE(got.has_value()); // answered inside the call
    return got.value_or(t3k::ui::HttpResponse{});
}

juce::String fileText(const fs::path& folder, const char* name)
{
    return juce::File(juce::String((folder / name).string())).loadFileAsString();
}

TEST(Fixture, RequestsAreAnsweredFromTheirFiles)
{
    const auto folder = fixtureCopy();
    FixtureTransport transport(juce::File(juce::String(folder.string())));
    const juce::String empty = FixtureTransport::kEmptyPage;

    struct Case
    {
        const char* path;
        int status;
        juce::String body;
    };
    const std::vector<Case> cases{
        {"/api/v1/user", 200, fileText(folder, "user.json")},
        {"/api/v1/tones/downloaded?page=1", 200, fileText(folder, "downloaded.json")},
        {"/api/v1/tones/favorited?page=2", 200, fileText(folder, "favorited.json")},
        {"/api/v1/tones/created", 200, fileText(folder, "created.json")},
        {"/api/v1/tones/search?query=plexi&page=1", 200, fileText(folder, "trending.json")},
        {"/api/v1/tones/search?format=aida-x&page=2", 200, fileText(folder, "search_aidax.json")},
        {"/api/v1/tones/search?format=proteus", 200, fileText(folder, "search_proteus.json")},
        {"/api/v1/tones/52053", 200, fileText(folder, "tone_52053.json")},
        {"/api/v1/tones/52054?x=1", 200, fileText(folder, "tone_52054.json")},
        {"/api/v1/models?tone_id=52053&page=1&page_size=100", 200, fileText(folder, "models_52053.json")},
        {"/api/v1/tones/99999", 200, empty},                 // a missing tone file is the empty page
        {"/api/v1/models?tone_id=99999&page=1", 200, empty}, // so is a missing model list
        {"/api/v1/tones/..%2Fuser", 200, empty},
        {"/api/v1/tones/../user", 200, empty}, // never a file outside the folder
        {"/api/v1/oauth/token", 404, ""},
        {"/elsewhere", 404, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto response = ask(transport, c.path);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.elapsedMs, 0);
    }
    EXPECT_EQ(ask(transport, "/api/v1/oauth/token", "POST").status, 404);

    // A folder named like the file is no file: the search gets the empty page.
    fs::remove(folder / "trending.json");
    fs::create_directory(folder / "trending.json");
    EXPECT_EQ(ask(transport, "/api/v1/tones/search?page=1").body, empty);
}

TEST(Fixture, ModelFilesPlayThroughTheAmpsReaders)
{
    const vantrel::Library library(tolvane::test::temporaryFolder() / "Captures");
    int files = 0;
    for (const auto& item : fs::directory_iterator(committedFixture() / "models"))
    {
        SCOPED_TRACE(item.path().string());
        const auto imported = library.import(item.path(), "");
        EXPECT_TRUE(imported.ok) << imported.error;
        ++files;
    }
    EXPECT_GE(files, 3);
}

struct FixtureSession
{
    explicit FixtureSession(const fs::path& folder) : variable(Session::kFixtureVariable, folder.string())
    {
        t3k::ui::TokenStore(t3k::ui::TokenStore::defaultFile()).erase();
        session.open(juce::File(juce::String((tolvane::test::temporaryFolder() / "T3K").string())));
    }

    tolvane::test::ScopedEnvironment variable;
    Session session;
};

TEST(Fixture, OpensSignedInWithoutTouchingTheStoredSignIn)
{
    FixtureSession fixture(committedFixture());
    auto& session = fixture.session;
    EXPECT_TRUE(session.fixture());
    EXPECT_EQ(session.state, Session::signedIn);
    ASSERT_TRUE(session.user.has_value()); // "user.json", answered while opening
    EXPECT_EQ(session.user->username, "fixture_player");
    EXPECT_FALSE(session.prefs->hasFile());
    EXPECT_EQ(session.settings, nullptr);
    EXPECT_EQ(session.settingsLock, nullptr);
    EXPECT_FALSE(t3k::ui::TokenStore(t3k::ui::TokenStore::defaultFile()).read().has_value());
    EXPECT_FALSE(juce::File(juce::String((tolvane::test::temporaryFolder() / "T3K").string())).exists());

    session.signIn(); // off in the fixture
    EXPECT_EQ(session.state, Session::signedIn);
    EXPECT_EQ(session.loopback, nullptr);
}

TEST(Fixture, ListsAndModelPagesComeInsideTheCall)
{
    const auto folder = fixtureCopy();
    // A model list whose file says three pages is answered three times from it.
    auto models = fileText(folder, "models_52053.json").replace("\"total_pages\": 1", "\"total_pages\": 3");
    juce::File(juce::String((folder / "models_52053.json").string())).replaceWithText(models);
    FixtureSession fixture(folder);

    std::optional<size_t> count;
    fixture.session.modelsPage(52053, true, 1, nullptr,
                               [&](bool ok, std::vector<t3k::ui::Model> list, juce::String)
                               {
                                   EXPECT_TRUE(ok);
                                   count = list.size();
                               });
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, 6u);

    std::optional<int> tones;
    fixture.session.listTones("/api/v1/tones/search?format=aida-x&page=2",
                              [&](bool ok, juce::var page, juce::String)
                              { tones = ok ? page["data"].size() : -1; });
    ASSERT_TRUE(tones.has_value());
    EXPECT_EQ(*tones, 1);
}

TEST(Fixture, PicturesComeFromTheFixtureFiles)
{
    const auto folder = fixtureCopy();
    // A creator whose name would lead out of the picture folder, and a tone without pictures or user.
    juce::File(juce::String((folder / "odd.json").string()))
        .replaceWithText(R"({"data":[{"id":1,"images":["https://img.invalid/odd.jpg"],)"
                         R"("user":{"username":"../../secret","avatar_url":"https://img.invalid/sneaky.jpg"}},)"
                         R"({"id":2,"user":{"username":"a/b","avatar_url":"https://img.invalid/slash.jpg"}},)"
                         R"({"id":3}]})");
    juce::File(juce::String((folder / "broken.json").string())).replaceWithText("{not json");
    FixtureSession fixture(folder);
    auto& session = fixture.session;

    const auto& index = session.fixtureImages;
    EXPECT_EQ(index.count("https://img.invalid/sneaky.jpg"), 0u);
    EXPECT_EQ(index.count("https://img.invalid/slash.jpg"), 0u);
    EXPECT_EQ(index.count("https://img.invalid/odd.jpg"), 1u); // its file is missing: a null picture later
    const juce::String cover = "https://images.tone3000.invalid/tones/52053/cover.jpg";
    ASSERT_EQ(index.count(cover), 1u);
    EXPECT_EQ(index.at(cover), juce::String((folder / "img" / "tone_52053.jpg").string()));
    EXPECT_EQ(index.at("https://images.tone3000.invalid/avatars/brassworks.jpg"),
              juce::String((folder / "img" / "avatar_brassworks.jpg").string()));

    std::optional<juce::Image> picture, missing;
    session.image(cover, 160, [&](juce::Image image) { picture = image; });
    session.image("https://img.invalid/odd.jpg", 160, [&](juce::Image image) { missing = image; });
    ASSERT_TRUE(picture.has_value() && missing.has_value()); // inside the call
    EXPECT_EQ(picture->getBounds(), juce::Rectangle<int>(0, 0, 160, 120));
    EXPECT_TRUE(missing->isNull());

    // The cache: 301 keys stored, the 302nd empties it first.
    for (int i = 0; i < 299; ++i)
        session.image("https://img.invalid/unknown" + juce::String(i), 64, {});
    EXPECT_EQ(session.imageCache.size(), 301u);
    session.image("https://img.invalid/one-more", 64, {});
    EXPECT_EQ(session.imageCache.size(), 1u);

    // No backfill in the fixture.
    vantrel::Library library(tolvane::test::temporaryFolder() / "Captures");
    session.backfillPictures(library, [] {});
    EXPECT_FALSE(session.backfilling);
}

} // namespace
