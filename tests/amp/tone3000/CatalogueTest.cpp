// The catalogue requests of the session against a loopback service: tone lists and details, and model lists
// gathered page by page (at most 20 pages), with the failures and bad pages that end a list.
#include "tests/amp/tone3000/T3kHarness.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace vantrel::t3k;
using namespace vantrel::t3k::test;
using tolvane::test::runMessagesUntil;

/** A page of `count` models numbered from `first`, saying there are `totalPages`. */
std::string modelPage(int first, int count, int totalPages)
{
    juce::StringArray models;
    for (int i = 0; i < count; ++i)
        models.add(R"({"id":)" + juce::String(first + i) + R"(,"name":"m","model_url":"u"})");
    return (R"({"data":[)" + models.joinIntoString(",") + R"(],"total_pages":)" + juce::String(totalPages) + "}")
        .toStdString();
}

std::vector<Request> modelRequests(const Service& service)
{
    std::vector<Request> found;
    for (const auto& request : service.requests())
        if (request.path.rfind("/api/v1/models", 0) == 0)
            found.push_back(request);
    return found;
}

int pageOf(const std::string& path)
{
    const auto at = path.find("&page=");
    return at == std::string::npos ? -1 : std::atoi(path.c_str() + at + 6);
}

struct ModelList
{
    std::optional<bool> ok;
    std::vector<t3k::ui::Model> models;
    juce::String error;
};

ModelList listModels(Session& session, bool architecture = false)
{
    ModelList list;
    session.modelsPage(52053, architecture, 1, std::make_shared<std::vector<t3k::ui::Model>>(),
                       [&](bool ok, std::vector<t3k::ui::Model> models, juce::String error)
                       {
                           list.ok = ok;
                           list.models = std::move(models);
                           list.error = error;
                       });
    EXPECT_TRUE(runMessagesUntil([&] { return list.ok.has_value(); }, 30000));
    return list;
}

TEST(Catalogue, ModelListsStopAfterTwentyPagesOfAHundred)
{
    Service service([](const Request& r) { return answer(200, modelPage(pageOf(r.path) * 1000, 100, 25)); });
    SignedInSession signedIn(service.url());

    const auto list = listModels(*signedIn.session);
    EXPECT_TRUE(*list.ok);
    EXPECT_EQ(list.models.size(), 2000u);
    EXPECT_EQ(list.models.front().id, 1000);
    EXPECT_EQ(list.models.back().id, 20099);
    ASSERT_EQ(service.count("/api/v1/models"), 20);

    const auto requests = modelRequests(service);
    EXPECT_EQ(requests.front().path, "/api/v1/models?tone_id=52053&page=1&page_size=100");
    EXPECT_EQ(requests.back().path, "/api/v1/models?tone_id=52053&page=20&page_size=100");
    for (const auto& request : requests)
        EXPECT_EQ(request.path.find("architecture"), std::string::npos);
    const auto bearer = tolvane::test::headerValues(requests.front(), "Authorization");
    ASSERT_EQ(bearer.size(), 1u);
    EXPECT_EQ(bearer.front(), "Bearer acc");
}

TEST(Catalogue, ModelListEndsOnAFailureAnEmptyPageOrABadPage)
{
    struct Case
    {
        const char* what;
        std::function<Response(int page)> page;
        bool ok;
        size_t models;
        int requests;
        const char* error;
    };
    const std::vector<Case> cases{
        {"500 on page 2", [](int p) { return p == 2 ? answer(500, "oops") : answer(200, modelPage(1, 100, 5)); },
         false, 100, 2, "models failed: 500"},
        {"empty data", [](int p) { return answer(200, p == 1 ? modelPage(1, 100, 5) : modelPage(0, 0, 5)); }, true,
         100, 2, ""},
        {"total_pages 1", [](int) { return answer(200, modelPage(1, 7, 1)); }, true, 7, 1, ""},
        {"page not JSON", [](int p) { return answer(200, p == 1 ? modelPage(1, 100, 5) : "<html>"); }, true, 100, 2,
         ""},
        {"no data array", [](int p) { return answer(200, p == 1 ? modelPage(1, 3, 5) : R"({"data":7})"); }, true, 3,
         2, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Service service([&](const Request& r) { return c.page(pageOf(r.path)); });
        SignedInSession signedIn(service.url());
        const auto list = listModels(*signedIn.session);
        EXPECT_EQ(*list.ok, c.ok);
        EXPECT_EQ(list.models.size(), c.models);
        EXPECT_EQ(list.error, c.error);
        EXPECT_EQ(service.count("/api/v1/models"), c.requests);
    }
}

TEST(Catalogue, ArchitectureFilterAndToneRequests)
{
    Service service(
        [](const Request& r)
        {
            if (r.path == "/api/v1/tones/52053")
                return answer(200, R"({"id":52053,"title":"Plexi"})");
            if (r.path.rfind("/api/v1/tones/search", 0) == 0)
                return answer(503, "");
            return answer(200, modelPage(1, 1, 1));
        });
    SignedInSession signedIn(service.url());
    auto& session = *signedIn.session;

    listModels(session, true);
    EXPECT_EQ(modelRequests(service).back().path, "/api/v1/models?tone_id=52053&page=1&page_size=100&architecture=2");

    std::optional<bool> toneOk, listOk;
    juce::var tone;
    juce::String listError;
    session.getTone(52053, [&](bool ok, juce::var document, juce::String) { toneOk = ok, tone = document; });
    session.listTones("/api/v1/tones/search?page=1",
                      [&](bool ok, juce::var, juce::String error) { listOk = ok, listError = error; });
    ASSERT_TRUE(runMessagesUntil([&] { return toneOk && listOk; }, 20000));
    EXPECT_TRUE(*toneOk);
    EXPECT_EQ(tone["title"].toString(), "Plexi");
    EXPECT_FALSE(*listOk);
    EXPECT_EQ(listError, "listTones failed: 503");
}

} // namespace
