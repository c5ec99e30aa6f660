// Downloads into a temporary library against a loopback service that also stands for the file and picture
// hosts: the entry with its sidecar, source and picture; every failure with its sentence and nothing in the
// library; the bearer token only to the service's own origin; the file names models get.
#include "amp/tone3000/Download.h"
#include "amp/tone3000/t3k/Records.h"
#include "tests/amp/tone3000/T3kHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{
using namespace vantrel::t3k;
using namespace vantrel::t3k::test;
using tolvane::test::headerValues;
using tolvane::test::runMessagesUntil;
namespace fs = std::filesystem;

t3k::ui::Tone toneWith(const std::string& picture)
{
    juce::var parsed;
    juce::JSON::parse(R"({"id":52053,"title":" Brass Plexi ","gear":"amp","format":"nam","license":"t3k",)"
                      R"("url":"https://www.tone3000.invalid/tones/52053","images":[")" +
                          juce::String(picture) + R"("],"user":{"username":"brassworks","display_name":""}})",
                      parsed);
    return t3k::ui::Tone::parse(parsed);
}

t3k::ui::Model modelAt(const std::string& url, int id = 910001, const char* name = "Plexi Gain 4")
{
    t3k::ui::Model model;
    model.id = id;
    model.name = name;
    model.modelUrl = url;
    return model;
}

std::optional<vantrel::ImportResult>
downloadNow(Session& session, const t3k::ui::Tone& tone, const t3k::ui::Model& model, const vantrel::Library& library)
{
    std::optional<vantrel::ImportResult> result;
    session.download(tone, model, library, [&](vantrel::ImportResult r) { result = r; });
    EXPECT_TRUE(runMessagesUntil([&] { return result.has_value(); }, 30000));
    return result;
}

/** Files below `folder`, folders not counted. */
int filesUnder(const fs::path& folder)
{
    int n = 0;
    std::error_code error;
    if (fs::exists(folder, error))
        for (const auto& item : fs::recursive_directory_iterator(folder))
            n += item.is_regular_file();
    return n;
}

TEST(Download, LandsInTheLibraryWithSidecarSourceAndPicture)
{
    Service service(
        [](const Request& r)
        {
            if (r.path == "/files/910001.NAM?sig=1")
                return answer(200, linearModel());
            if (r.path == "/img/cover.png")
                return answer(200, pictureOf(300, 200));
            return answer(404, "");
        });
    SignedInSession signedIn(service.url());
    const vantrel::Library library(signedIn.libraryFolder);
    const auto tone = toneWith(service.url("/img/cover.png"));
    const auto model = modelAt(service.url("/files/910001.NAM?sig=1"));

    // Another program's download of the same name, under way in the shared temporary folder.
    const auto theirs = signedIn.root / "t3k_download" / "Plexi Gain 4.nam";
    fs::create_directories(theirs.parent_path());
    juce::File(juce::String(theirs.string())).replaceWithText("theirs");

    const auto result = downloadNow(*signedIn.session, tone, model, library);
    ASSERT_TRUE(result && result->ok) << (result ? result->error : "");
    EXPECT_EQ(juce::File(juce::String(theirs.string())).loadFileAsString(), "theirs");
    fs::remove(theirs);
    EXPECT_EQ(result->name, "Plexi Gain 4.nam");

    const auto entries = library.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Plexi Gain 4.nam");
    EXPECT_EQ(entries[0].format, "NAM");
    EXPECT_EQ(entries[0].pack, "Brass Plexi");
    EXPECT_TRUE(fs::exists(vantrel::Library::sidecarPath(signedIn.libraryFolder / result->name)));
    EXPECT_EQ(library.source(result->name), Session::sourceOf(tone, model));
    EXPECT_EQ(library.findSource("tone3000", 910001), result->name);

    const auto picture = library.picturePath(52053);
    ASSERT_TRUE(fs::is_regular_file(picture));
    juce::Image stored = juce::ImageFileFormat::loadFrom(juce::File(picture.string()));
    EXPECT_EQ(stored.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));

    // The temporary folder is left without files.
    EXPECT_EQ(filesUnder(signedIn.root / "t3k_download"), 0);

    // Asked again: answered at once from the library, nothing fetched.
    const auto before = service.requests().size();
    std::optional<vantrel::ImportResult> again;
    signedIn.session->download(tone, model, library, [&](vantrel::ImportResult r) { again = r; });
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->ok);
    EXPECT_EQ(again->name, result->name);
    EXPECT_EQ(service.requests().size(), before);

    // A second model of the same tone: its picture is in the library already and is not fetched again.
    const auto second =
        downloadNow(*signedIn.session, tone, modelAt(service.url("/files/910001.NAM?sig=1"), 910002), library);
    ASSERT_TRUE(second && second->ok);
    EXPECT_EQ(second->name, "Plexi Gain 4 (2).nam"); // a free name beside the first
    EXPECT_EQ(service.count("/img/cover.png"), 1);
}

TEST(Download, ASessionThatGoesWhileTheFileIsInFlightWritesNothing)
{
    Service service(
        [](const Request& r)
        {
            Response slow;
            slow.stall = r.path == "/slow.nam";
            return slow.stall ? slow : answer(404, "");
        });
    SignedInSession signedIn(service.url());
    const vantrel::Library library(signedIn.libraryFolder);

    bool called = false;
    signedIn.session->download(toneWith(""), modelAt(service.url("/slow.nam")), library,
                               [&](vantrel::ImportResult) { called = true; });
    ASSERT_TRUE(runMessagesUntil([&] { return service.count("/slow.nam") > 0; }, 20000));
    signedIn.session.reset();
    tolvane::test::runMessagesFor(1500);
    EXPECT_FALSE(called);
    EXPECT_TRUE(library.entries().empty());
    EXPECT_EQ(filesUnder(signedIn.root / "t3k_download"), 0);
}

TEST(Download, SourceRecordOfAToneAndAModel)
{
    auto tone = toneWith("https://img.tone3000.invalid/a.jpg");
    const auto model = modelAt("https://x.invalid/m.nam", 77);
    auto source = Session::sourceOf(tone, model);
    EXPECT_EQ(source.service, "tone3000");
    EXPECT_EQ(source.toneId, 52053);
    EXPECT_EQ(source.modelId, 77);
    EXPECT_EQ(source.toneTitle, "Brass Plexi");
    EXPECT_EQ(source.creator, "brassworks");
    EXPECT_EQ(source.creatorName, "brassworks"); // no display name
    EXPECT_EQ(source.gear, "amp");
    EXPECT_EQ(source.format, "nam");
    EXPECT_EQ(source.license, "t3k");
    EXPECT_EQ(source.url, "https://www.tone3000.invalid/tones/52053");
    EXPECT_EQ(source.image, "https://img.tone3000.invalid/a.jpg");

    tone.user->displayName = "Brass Works";
    EXPECT_EQ(Session::sourceOf(tone, model).creatorName, "Brass Works");
    tone.user.reset();
    tone.images.clear();
    source = Session::sourceOf(tone, model);
    EXPECT_EQ(source.creator, "");
    EXPECT_EQ(source.creatorName, "");
    EXPECT_EQ(source.image, "");
}

TEST(Download, FailuresLeaveTheLibraryUnchanged)
{
    Service service(
        [](const Request& r)
        {
            if (r.path == "/missing.nam")
                return answer(404, "");
            if (r.path == "/status0.nam")
                return answer(0, linearModel());
            if (r.path == "/empty.nam")
                return answer(200, "");
            if (r.path == "/huge.nam")
                return answer(200, std::string((size_t)kMaxModelBytes + 1, ' '));
            if (r.path == "/cut.nam")
            {
                auto cut = answer(200, linearModel().substr(0, 20));
                cut.declaredLength = 4000;
                return cut;
            }
            if (r.path == "/notes.nam")
                return answer(200, "these are not weights");
            if (r.path == "/slow.nam")
            {
                Response slow;
                slow.stall = true;
                return slow;
            }
            return answer(404, "");
        });

    // A port nobody listens on: a server started and stopped at once.
    std::string deadPort;
    {
        tolvane::test::LoopbackServer gone([](const Request&) { return Response{}; }, std::chrono::seconds(1));
        deadPort = gone.url("/x.nam");
    }

    struct Case
    {
        const char* what;
        std::string url;
        std::string error;
        bool fixture = false;
        bool token = true;
        bool stop = false;
    };
    const std::vector<Case> cases{
        {"fixture mode", service.url("/missing.nam"), "Downloads are off in the picture fixture.", true},
        {"no token", service.url("/missing.nam"), "Sign in to TONE3000 again to download.", false, false},
        {"dead port", deadPort, "TONE3000 could not be reached."},
        {"file address", "file:///etc/hostname", "TONE3000 could not be reached."},
        {"plain http elsewhere", "http://example.invalid/m.nam", "TONE3000 could not be reached."},
        {"404", service.url("/missing.nam"), "TONE3000 refused the download (404)."},
        // A status line with the code 0 is no HTTP answer: the transfer is refused before any body.
        {"status 0", service.url("/status0.nam"), "TONE3000 could not be reached."},
        {"empty body", service.url("/empty.nam"), "TONE3000 sent an empty file."},
        {"too large", service.url("/huge.nam"), "TONE3000 sent a file that is too large."},
        {"broken off", service.url("/cut.nam"), "TONE3000 could not be reached."},
        {"not a model", service.url("/notes.nam"), ""},
        {"stopped", service.url("/slow.nam"), "The download was stopped.", false, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::optional<tolvane::test::ScopedEnvironment> fixture;
        if (c.fixture)
            fixture.emplace(Session::kFixtureVariable, (tolvane::test::fixturesDir() / "t3k").string());
        SignedInSession signedIn(service.url(), c.token);
        const vantrel::Library library(signedIn.libraryFolder);
        const auto tone = toneWith("");

        std::optional<vantrel::ImportResult> result;
        if (c.stop)
        {
            signedIn.session->download(tone, modelAt(c.url), library, [&](vantrel::ImportResult r) { result = r; });
            // Once the transfer runs, the file pool is asked to stop its job.
            ASSERT_TRUE(runMessagesUntil([&] { return service.count("/slow.nam") > 0; }, 20000));
            tolvane::test::runMessagesFor(200);
            signedIn.session->workers->filePool.removeAllJobs(true, 0);
            ASSERT_TRUE(runMessagesUntil([&] { return result.has_value(); }, 20000));
        }
        else
        {
            result = downloadNow(*signedIn.session, tone, modelAt(c.url), library);
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->ok);
        if (c.error.empty())
            EXPECT_FALSE(result->error.empty()); // the reader's own sentence
        else
            EXPECT_EQ(result->error, c.error);
        EXPECT_EQ(result->name, "");
        EXPECT_FALSE(fs::exists(signedIn.libraryFolder) && filesUnder(signedIn.libraryFolder) > 0);
        EXPECT_EQ(filesUnder(signedIn.root / "t3k_download"), 0);
    }
}

TEST(Download, TheTokenGoesOnlyToTheServiceItself)
{
    Service files([](const Request&) { return answer(200, linearModel()); });
    Service service(
        [&](const Request& r)
        {
            if (r.path == "/to-files")
                return answer(302, "", "Location: " + files.url("/hop.nam") + "\r\n");
            return answer(200, linearModel());
        });
    SignedInSession signedIn(service.url());
    const vantrel::Library library(signedIn.libraryFolder);
    const auto tone = toneWith("");

    ASSERT_TRUE(downloadNow(*signedIn.session, tone, modelAt(service.url("/own.nam"), 1, "own"), library)->ok);
    ASSERT_TRUE(downloadNow(*signedIn.session, tone, modelAt(files.url("/other.nam"), 2, "other"), library)->ok);
    ASSERT_TRUE(downloadNow(*signedIn.session, tone, modelAt(service.url("/to-files"), 3, "hop"), library)->ok);

    for (const auto& request : service.requests())
    {
        const auto bearer = headerValues(request, "Authorization");
        ASSERT_EQ(bearer.size(), 1u) << request.path;
        EXPECT_EQ(bearer.front(), "Bearer acc");
    }
    ASSERT_EQ(files.requests().size(), 2u);
    for (const auto& request : files.requests())
        EXPECT_TRUE(headerValues(request, "Authorization").empty()) << request.path;

    EXPECT_EQ(library.entries().size(), 3u);
}

TEST(Download, ATricklingFileIsDroppedAndCancelFreesTheFileThread)
{
    // Each trickle holds its server's one connection: every transfer has a server of its own.
    const auto trickling = []
    {
        Response trickle; // 160 bytes a second, never the whole file
        trickle.stall = true;
        return trickle;
    };
    Service slowFiles([&](const Request&) { return trickling(); }, std::chrono::seconds(60));
    Service heldFiles([&](const Request&) { return trickling(); }, std::chrono::seconds(60));
    Service service(
        [](const Request& r)
        {
            if (r.path == "/late.nam") // answered after the test has stopped running messages
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return answer(200, linearModel());
        },
        std::chrono::seconds(60));
    SignedInSession signedIn(service.url());
    auto& session = *signedIn.session;
    const vantrel::Library library(signedIn.libraryFolder);
    const auto tone = toneWith("");

    // Below 1 KB a second for 20 s: dropped with its own sentence.
    const auto slow = downloadNow(session, tone, modelAt(slowFiles.url("/slow.nam"), 1, "slow"), library);
    ASSERT_TRUE(slow.has_value());
    EXPECT_FALSE(slow->ok);
    EXPECT_EQ(slow->error, sentence::kTooSlow);

    // CANCEL breaks a transfer off at once; the next one runs on the freed file thread.
    std::optional<vantrel::ImportResult> cancelled;
    session.download(tone, modelAt(heldFiles.url("/held.nam"), 2, "held"), library,
                     [&](vantrel::ImportResult r) { cancelled = r; });
    ASSERT_TRUE(runMessagesUntil([&] { return heldFiles.count("/held.nam") == 1; }, 10000));
    session.cancelTransfer(2);
    ASSERT_TRUE(runMessagesUntil([&] { return cancelled.has_value(); }, 10000));
    EXPECT_EQ(cancelled->error, sentence::kStopped);
    EXPECT_TRUE(session.transfers.empty());

    const auto fast = downloadNow(session, tone, modelAt(service.url("/fast.nam"), 3, "fast"), library);
    ASSERT_TRUE(fast && fast->ok) << (fast ? fast->error : "");
    EXPECT_EQ(library.entries().size(), 1u);

    // A CANCEL after the last byte arrived, before the import on the message thread: the import never runs.
    std::optional<vantrel::ImportResult> late;
    session.download(tone, modelAt(service.url("/late.nam"), 4, "late"), library,
                     [&](vantrel::ImportResult r) { late = r; });
    ASSERT_TRUE(runMessagesUntil([&] { return service.count("/late.nam") == 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the file thread finishes; its step waits
    ASSERT_FALSE(late.has_value());
    session.cancelTransfer(4);
    ASSERT_TRUE(runMessagesUntil([&] { return late.has_value(); }, 10000));
    EXPECT_EQ(late->error, sentence::kStopped);
    EXPECT_EQ(library.entries().size(), 1u);
    EXPECT_EQ(filesUnder(signedIn.root / "t3k_download"), 0);

    // A CANCEL before the transfer started (while the token was still asked for) stops it before any request.
    std::optional<vantrel::ImportResult> early;
    session.download(tone, modelAt(service.url("/early.nam"), 5, "early"), library,
                     [&](vantrel::ImportResult r) { early = r; });
    session.cancelTransfer(5);
    ASSERT_TRUE(runMessagesUntil([&] { return early.has_value(); }, 10000));
    EXPECT_EQ(early->error, sentence::kStopped);
    EXPECT_EQ(service.count("/early.nam"), 0);
    EXPECT_TRUE(session.transfers.empty());
}

TEST(Download, AServiceOverHttpsNeverHasPlainHttpAddressesRequested)
{
    Service files([](const Request&) { return answer(200, linearModel()); });
    {
        // The shipped configuration: a service over https. Its answers name addresses on this machine.
        SignedInSession shipped("https://t3k.example");
        for (const auto& address : {juce::String(files.url("/m.nam")), juce::String("http://127.0.0.2:9/m.nam"),
                                    juce::String("http://localhost:9/m.nam")})
        {
            const auto fetched = fetchModel(address, "acc", "https://t3k.example");
            EXPECT_EQ(fetched.error, sentence::kUnreachable) << address;
            EXPECT_EQ(Session::pictureBytes(address).getSize(), 0u);
        }
        EXPECT_TRUE(files.requests().empty());
    }

    // A service that is itself on this machine (the tests') may name them.
    SignedInSession local(files.url());
    EXPECT_TRUE(fetchModel(files.url("/m.nam"), "acc", files.url()).ok);
    EXPECT_EQ(files.count("/m.nam"), 1);
}

TEST(Download, FileNamesAreLeafNamesWithAModelExtension)
{
    struct Case
    {
        const char* name;
        const char* url;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"Plexi", "https://f.invalid/a/b/910001.NAM", "Plexi.nam"},
        {"Plexi", "https://f.invalid/a/910001.exe", "Plexi.nam"},
        {"Plexi", "https://f.invalid/a/910001", "Plexi.nam"},
        {"Plexi", "https://f.invalid/a/910001?file=x.wav", "Plexi.nam"},
        {"Plexi", "https://f.invalid/a.wav/910001", "Plexi.nam"},
        {"  Cab 412  ", "https://f.invalid/ir/7.wav", "Cab 412.wav"},
        {"Cab.WAV", "https://f.invalid/ir/7.wav", "Cab.WAV"},
        {"Lead", "https://f.invalid/m/7.aidax", "Lead.aidax"},
        {"Lead", "https://f.invalid/m/7.json#x.wav", "Lead.json"},
        {"   ", "https://f.invalid/m/7.nam", "TONE3000 capture.nam"},
        {"", "", "TONE3000 capture.nam"},
        {"../../etc/passwd", "https://f.invalid/m/7.nam", "etcpasswd.nam"},
        {"a/b\\c:d", "https://f.invalid/m/7.nam", "abcd.nam"},
        {"..", "https://f.invalid/m/7.nam", "TONE3000 capture.nam"},
        {".hidden", "https://f.invalid/m/7.nam", "hidden.nam"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto name = fileNameFor(c.name, c.url);
        EXPECT_EQ(name, c.expected);
        EXPECT_TRUE(vantrel::Library::isSafeName(name.toStdString()));
    }
}

} // namespace
