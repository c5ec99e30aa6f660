// Preview fetches against a loopback service standing for the file and picture hosts: the bytes and the picture
// of a good fetch, no picture after a failed one, the sentence without a token, and the library's own entry
// answered at once without a request.
#include "amp/tone3000/Download.h"
#include "amp/tone3000/t3k/Records.h"
#include "tests/amp/tone3000/T3kHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace
{
using namespace vantrel::t3k;
using namespace vantrel::t3k::test;
using tolvane::test::runMessagesUntil;
namespace fs = std::filesystem;

t3k::ui::Tone toneShowing(const std::string& picture)
{
    juce::var parsed;
    juce::JSON::parse(R"({"id":52053,"title":"Brass Plexi","gear":"amp","format":"nam","images":[")" +
                          juce::String(picture) + R"("],"user":{"username":"brassworks"}})",
                      parsed);
    return t3k::ui::Tone::parse(parsed);
}

t3k::ui::Model modelAt(const std::string& url)
{
    t3k::ui::Model model;
    model.id = 910001;
    model.name = "Plexi Gain 4";
    model.modelUrl = url;
    return model;
}

TEST(PreviewFetch, BringsTheBytesAndThePictureOnlyAfterAGoodFetch)
{
    struct Case
    {
        const char* file;
        bool withToken;
        bool ok;
        int status;
        const char* error;
        bool picture;
    };
    for (const auto& c : {Case{"/files/good.nam", true, true, 200, "", true},
                          Case{"/files/gone.nam", true, false, 404, nullptr, false},
                          Case{"/files/good.nam", false, false, 0, sentence::kSignInAgain, false}})
    {
        Service service(
            [](const Request& r)
            {
                if (r.path == "/files/good.nam")
                    return answer(200, linearModel());
                if (r.path == "/img/cover.png")
                    return answer(200, pictureOf(300, 200));
                return answer(404, "");
            });
        SignedInSession signedIn(service.url(), c.withToken);
        const vantrel::Library library(signedIn.libraryFolder);
        std::optional<Session::PreviewFetch> got;
        signedIn.session->fetchPreview(toneShowing(service.url("/img/cover.png")), modelAt(service.url(c.file)),
                                       library, [&](Session::PreviewFetch r) { got = std::move(r); });
        ASSERT_TRUE(runMessagesUntil([&] { return got.has_value(); }, 30000)) << c.file;
        EXPECT_EQ(got->ok, c.ok) << c.file;
        EXPECT_EQ(got->status, c.status) << c.file;
        if (c.error != nullptr)
            EXPECT_EQ(got->error, c.error) << c.file;
        else
            EXPECT_TRUE(got->error.isNotEmpty()) << c.file;
        EXPECT_EQ(got->data.toString().toStdString(), c.ok ? linearModel() : std::string()) << c.file;
        EXPECT_EQ(got->picture.getSize() > 0, c.picture) << c.file;
        EXPECT_EQ(service.count("/img/"), c.picture ? 1 : 0) << c.file;
        EXPECT_EQ(got->fileName, "Plexi Gain 4.nam");
        EXPECT_EQ(got->source.modelId, 910001);
        EXPECT_EQ(got->existing, "");
        EXPECT_FALSE(fs::exists(signedIn.libraryFolder) && !fs::is_empty(signedIn.libraryFolder))
            << "a preview never enters the library";
    }
}

TEST(PreviewFetch, AModelInTheLibraryIsNamedAtOnce)
{
    Service service;
    SignedInSession signedIn(service.url());
    const vantrel::Library library(signedIn.libraryFolder);
    fs::create_directories(signedIn.libraryFolder);
    std::ofstream(signedIn.libraryFolder / "Kept.nam") << linearModel();
    vantrel::LibraryEntry::Source source;
    source.service = "tone3000";
    source.modelId = 910001;
    library.setSource("Kept.nam", source);

    std::optional<Session::PreviewFetch> got;
    signedIn.session->fetchPreview(toneShowing(service.url("/img/cover.png")), modelAt(service.url("/files/x.nam")),
                                   library, [&](Session::PreviewFetch r) { got = std::move(r); });
    ASSERT_TRUE(got.has_value()) << "answered inside the call";
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->existing, "Kept.nam");
    EXPECT_EQ(got->status, 0);
    EXPECT_EQ(got->data.getSize(), 0u);
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
