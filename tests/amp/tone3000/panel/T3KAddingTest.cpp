// Previews into a slot, ADD and ADD ALL, and the quality-check hooks, on a real processor that reads the model
// files with the amp's own readers: from the offline fixture, and through the real transport against a loopback
// server standing for the service.
#include "amp/tone3000/panel/T3KPanel.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "amp/tone3000/t3k/UiPrefs.h"
#include "amp/ui/LibraryTray.h"
#include "framework/fonts/Fonts.h"
#include "tests/amp/tone3000/T3kHarness.h"
#include "tests/amp/tone3000/panel/PanelTestSupport.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/TestData.h"

#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using vantrel::t3k::Session;
using vantrel::t3k::test::answer;
using vantrel::t3k::test::Request;
using vantrel_ui::T3KPanel;
namespace fs = std::filesystem;
using tolvane::test::ScopedEnvironment;

using vantrel::t3k::test::settle;

template <typename F>
bool settleUntil(F done)
{
    for (int i = 0; i < 250 && !done(); ++i)
        settle(20);
    return done();
}

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** The numbered folders under a slot folder, sorted. */
std::vector<std::string> numbered(const fs::path& slotFolder)
{
    std::vector<std::string> out;
    std::error_code error;
    for (fs::directory_iterator it(slotFolder, error), end; !error && it != end; it.increment(error))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct ToneService;

class AddingTest : public ::testing::Test
{
protected:
    fs::path folder = tolvane::test::temporaryFolder();
    fs::path libraryRoot = folder / "Captures";
    ScopedEnvironment libraryVariable{"TOLVANE_VANTREL_LIBRARY", libraryRoot.string()};
    ScopedEnvironment presetsVariable{"TOLVANE_VANTREL_PRESETS", (folder / "Presets.xml").string()};
    ScopedEnvironment noReport{"TOLVANE_VANTREL_T3K_REPORT", std::nullopt};
    ScopedEnvironment noModel{"TOLVANE_VANTREL_T3K_MODEL", std::nullopt};
    ScopedEnvironment noDelay{"TOLVANE_VANTREL_T3K_HOOK_DELAY_MS", std::nullopt};
    std::optional<ScopedEnvironment> fixtureVariable;
    std::unique_ptr<VantrelProcessor> processor;
    std::unique_ptr<vantrel_ui::LibraryTray> tray;
    std::unique_ptr<T3KPanel> ownPanel;
    T3KPanel* panel = nullptr;
    std::vector<bool> changed;
    std::vector<std::string> played;

    void SetUp() override
    {
        fs::create_directories(libraryRoot);
        vantrel::t3k::test::forgetSignIn();
        processor = std::make_unique<VantrelProcessor>();
    }

    void TearDown() override
    {
        ownPanel.reset();
        tray.reset();
        processor.reset();
        settle(5);
        vantrel::t3k::test::forgetSignIn();
    }

    static fs::path fixtureModel(std::int64_t id)
    {
        return tolvane::test::fixturesDir() / "t3k" / "models" / (std::to_string(id) + ".nam");
    }

    /** A copy of the offline fixture to change. */
    fs::path fixtureCopy()
    {
        const auto copy = folder / "fixture";
        fs::copy(tolvane::test::fixturesDir() / "t3k", copy, fs::copy_options::recursive);
        return copy;
    }

    void useFixture(const fs::path& where = tolvane::test::fixturesDir() / "t3k")
    {
        fixtureVariable.emplace(Session::kFixtureVariable, where.string());
    }

    /** Points the session the panel will open at `base`, signed in. */
    void useService(const std::string& base) const { vantrel::t3k::test::useService(libraryRoot, base); }

    /** A bare panel on amp A whose callbacks are recorded. */
    T3KPanel& makePanel()
    {
        ownPanel = std::make_unique<T3KPanel>(*processor, vantrel_ui::brassAccent());
        panel = ownPanel.get();
        panel->slot = AmpA;
        panel->setBounds(0, 0, 1172, 398);
        panel->onChanged = [this](bool ok) { changed.push_back(ok); };
        panel->onPlay = [this](const std::string& name) { played.push_back(name); };
        settle();
        return *panel;
    }

    /** The panel of a library tray on amp A, its callbacks wired by the tray. */
    T3KPanel& trayPanel()
    {
        tray = std::make_unique<vantrel_ui::LibraryTray>(*processor, vantrel_ui::brassAccent());
        tray->setBounds(0, 0, 1172, 430);
        tray->open(AmpA);
        tray->setSource(true);
        panel = tray->t3kPanel();
        settle();
        return *panel;
    }

    fs::path slotFolder(Slot s = AmpA) const { return processor->previewFolders().slotDir(s); }

    /** The tray's panel signed in to `loop` and showing its tone 7; false when the models did not arrive. */
    bool showTone(ToneService& loop);

    /** A library entry holding model `modelId` of the fixture (a real model file). */
    std::string libraryModel(std::int64_t modelId, const std::string& name)
    {
        fs::copy_file(fixtureModel(modelId), libraryRoot / name);
        LibraryEntry::Source source;
        source.service = "tone3000";
        source.toneId = 52053;
        source.modelId = modelId;
        processor->modelLibrary().setSource(name, source);
        return name;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Preview into the slot

TEST_F(AddingTest, APreviewFromTheFixturePlaysInTheSlotFromItsOwnFolder)
{
    useFixture();
    auto& p = makePanel();
    p.openTone(52053, T3KPanel::mine);
    ASSERT_EQ(p.models.size(), 2u);

    const int before = processor->stateRevision();
    p.previewModel(910001);
    EXPECT_EQ(p.previewPending, 0);
    EXPECT_EQ(p.message, "");
    const auto& preview = processor->previews()[AmpA];
    const auto first = slotFolder() / "1";
    EXPECT_EQ(preview.path, (first / "Plexi Crunch Gain 4.nam").string());
    EXPECT_EQ(fileText(preview.path), fileText(fixtureModel(910001)));
    EXPECT_EQ(preview.name, "Plexi Crunch Gain 4");
    EXPECT_EQ(preview.source.modelId, 910001);
    EXPECT_EQ(preview.source.toneId, 52053);
    EXPECT_EQ(preview.picture, (first / "tone.jpg").string());
    EXPECT_EQ(fileText(first / "tone.jpg"), fileText(tolvane::test::fixturesDir() / "t3k/img/tone_52053.jpg"));
    EXPECT_GT(processor->stateRevision(), before);
    EXPECT_TRUE(processor->slotHasModel(AmpA)) << "the real reader loaded the fetched bytes";
    EXPECT_TRUE(processor->state().previewing[AmpA]);
    EXPECT_TRUE(Probe::remeasurePending(*processor).load());
    EXPECT_EQ(changed, std::vector<bool>{true});
    EXPECT_EQ(p.slotPreviewId(), 910001);

    // The same model again, or any model while a fetch is pending, does nothing.
    const int settled = processor->stateRevision();
    p.previewModel(910001);
    p.previewPending = 42;
    p.previewModel(910002);
    p.previewPending = 0;
    EXPECT_EQ(processor->stateRevision(), settled);
    EXPECT_EQ(numbered(slotFolder()), std::vector<std::string>{"1"});
    EXPECT_EQ(p.selectedModelId, 910001);

    // The first free number is taken: with "1" and "3" present the next preview goes to "2", and the load
    // leaves only the new preview's folder.
    fs::create_directories(slotFolder() / "3");
    p.previewModel(910002);
    EXPECT_EQ(processor->previews()[AmpA].path, (slotFolder() / "2" / "Plexi Crunch Gain 7.nam").string());
    EXPECT_EQ(numbered(slotFolder()), std::vector<std::string>{"2"});
    EXPECT_EQ(processor->modelLibrary().entries().size(), 0u) << "a preview is not a library model";
}

TEST_F(AddingTest, AModelInTheLibraryPlaysItsEntryAndWritesNothing)
{
    useFixture();
    libraryModel(910002, "Gain 7.nam");
    auto& p = makePanel();
    p.openTone(52053, T3KPanel::mine);
    p.previewModel(910002);
    EXPECT_EQ(played, std::vector<std::string>{"Gain 7.nam"});
    EXPECT_FALSE(fs::exists(slotFolder()));
    EXPECT_TRUE(processor->previews()[AmpA].path.empty());
    EXPECT_EQ(p.inLibrary[910002], "Gain 7.nam");
    EXPECT_EQ(p.previewPending, 0);
}

TEST_F(AddingTest, RecordsThatCannotBeWrittenOrPlayedLeaveTheSlotAsItWas)
{
    const auto copy = fixtureCopy();
    std::ofstream(copy / "models" / "910002.nam") << "{\"version\": \"0.5.4\", \"architecture\": \"nothing\"}";
    useFixture(copy);
    auto& p = makePanel();
    p.openTone(52053, T3KPanel::mine);
    p.previewModel(910001);
    const auto playing = processor->previews()[AmpA];
    ASSERT_FALSE(playing.path.empty());

    // A file the processor refuses: no folder left, its sentence shown, the slot's preview unchanged.
    p.previewModel(910002);
    EXPECT_EQ(numbered(slotFolder()), std::vector<std::string>{"1"});
    EXPECT_NE(p.message, "");
    EXPECT_EQ(p.message, processor->lastErrorSentence());
    EXPECT_EQ(processor->previews()[AmpA].path, playing.path);
    EXPECT_EQ(changed.back(), false);

    // Records with no bytes, or no file name.
    struct Case
    {
        const char* what;
        bool withData;
        juce::String fileName;
    };
    for (const auto& c : {Case{"no bytes", false, "a.nam"}, Case{"no file name", true, ""}})
    {
        Session::PreviewFetch record;
        record.ok = true;
        record.fileName = c.fileName;
        record.source.modelId = 910002;
        if (c.withData)
            juce::File(juce::String(fixtureModel(910002).string())).loadFileAsData(record.data);
        const int before = processor->stateRevision();
        p.message.clear();
        p.previewArrived(record, AmpA);
        EXPECT_EQ(p.message, "The preview could not be written.") << c.what;
        EXPECT_EQ(processor->lastErrorSentence(), "The preview could not be written.") << c.what;
        EXPECT_EQ(processor->lastErrorSlotIndex(), (int)AmpA) << c.what;
        EXPECT_GT(processor->stateRevision(), before) << c.what;
        EXPECT_EQ(processor->previews()[AmpA].path, playing.path) << c.what;
        EXPECT_EQ(numbered(slotFolder()), std::vector<std::string>{"1"}) << c.what;
    }

    // A name that is only a folder is written under the fallback leaf.
    Session::PreviewFetch record;
    record.ok = true;
    record.fileName = "captures/";
    record.source.modelId = 910002;
    juce::File(juce::String(fixtureModel(910002).string())).loadFileAsData(record.data);
    p.previewArrived(record, AmpA);
    EXPECT_EQ(processor->previews()[AmpA].path, (slotFolder() / "2" / "preview.nam").string());
    EXPECT_EQ(processor->previews()[AmpA].picture, "") << "no picture came with the record";
}

TEST_F(AddingTest, TheFixtureGivesThePictureEvenWithoutTheModelFile)
{
    useFixture();
    auto& p = makePanel();
    p.openTone(52053, T3KPanel::mine);
    ASSERT_TRUE(p.tone.has_value());
    ::t3k::ui::Model missing;
    missing.id = 919999;
    missing.name = "Gone";
    missing.modelUrl = "https://files.tone3000.invalid/models/919999.nam";
    std::optional<Session::PreviewFetch> got;
    p.session->fetchPreview(*p.tone, missing, processor->modelLibrary(),
                            [&](Session::PreviewFetch r) { got = std::move(r); });
    ASSERT_TRUE(got.has_value()) << "the fixture answers inside the call";
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(got->error, "Downloads are off in the picture fixture.");
    EXPECT_GT(got->picture.getSize(), 0u);
    EXPECT_EQ(got->fileName, "Gone.nam");
    EXPECT_EQ(got->source.modelId, 919999);

    // The panel shows the sentence and writes nothing.
    p.models.push_back(missing);
    p.previewModel(919999);
    EXPECT_EQ(p.message, "Downloads are off in the picture fixture.");
    EXPECT_FALSE(fs::exists(slotFolder()));
}

// ---------------------------------------------------------------------------------------------------------------
// Against the service: preview, ADD and ADD ALL through the real transport

/** A loopback service with one tone (id 7, "nam") of `ids` models whose files are the fixture's model 910001;
    ids in `refused` answer 404, and every file answer waits `delayMs`. */
struct ToneService
{
    ToneService(std::vector<std::int64_t> modelIds, std::set<std::int64_t> refusedIds = {}, int delay = 0)
        : ids(std::move(modelIds)), refused(std::move(refusedIds)), delayMs(delay)
    {
        bytes = fileText(tolvane::test::fixturesDir() / "t3k" / "models" / "910001.nam");
        service.handle([this](const Request& r) { return respond(r); });
    }

    vantrel::t3k::test::Response respond(const Request& r)
    {
        if (r.path.rfind("/api/v1/tones/", 0) == 0)
        {
            const auto id =
                r.path.substr(14, r.path.find('?') == std::string::npos ? std::string::npos : r.path.find('?') - 14);
            return answer(200, "{\"id\":" + id + ",\"title\":\"Loop Tone " + id +
                                   "\",\"format\":\"nam\",\"gear\":\"amp\",\"images\":[]}");
        }
        if (r.path.rfind("/api/v1/models", 0) == 0)
        {
            std::string data;
            for (const auto id : ids)
                data += std::string(data.empty() ? "" : ",") + "{\"id\":" + std::to_string(id) + ",\"name\":\"Loop " +
                        std::to_string(id) + "\",\"model_url\":\"" +
                        service.url("/files/" + std::to_string(id) + ".nam") + "\"}";
            return answer(200,
                          "{\"data\":[" + data + "],\"total\":" + std::to_string(ids.size()) + ",\"total_pages\":1}");
        }
        if (r.path.rfind("/files/", 0) == 0)
        {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            const auto id = std::stoll(r.path.substr(7));
            if (refused.count(id) != 0)
                return answer(404, "");
            if (trickle.load())
            {
                vantrel::t3k::test::Response trickling; // 160 bytes a second until the client hangs up
                trickling.stall = true;
                return trickling;
            }
            return answer(200, bytes);
        }
        return answer(200, R"({"id":5,"username":"player"})");
    }

    /** The model ids whose files were asked for, in order. */
    std::vector<std::int64_t> fileRequests() const
    {
        std::vector<std::int64_t> out;
        for (const auto& r : service.requests())
            if (r.path.rfind("/files/", 0) == 0)
                out.push_back(std::stoll(r.path.substr(7)));
        return out;
    }

    std::vector<std::int64_t> ids;
    std::set<std::int64_t> refused;
    int delayMs = 0;
    /** Model files trickle and never end (the server serves one connection at a time). */
    std::atomic<bool> trickle{false};
    std::string bytes;
    vantrel::t3k::test::Service service;
};

bool AddingTest::showTone(ToneService& loop)
{
    useService(loop.service.url());
    auto& p = trayPanel();
    p.openTone(7, T3KPanel::mine);
    return settleUntil([&] { return p.models.size() == loop.ids.size(); });
}

TEST_F(AddingTest, AddKeepsThePlayingPreviewWithoutAskingTheService)
{
    ToneService loop({501, 502});
    ASSERT_TRUE(showTone(loop));
    auto& p = *panel;

    p.previewModel(502);
    EXPECT_EQ(p.previewPending, 502);
    p.previewModel(501);
    ASSERT_TRUE(settleUntil([&] { return p.previewPending == 0; }));
    EXPECT_EQ(loop.fileRequests(), std::vector<std::int64_t>{502}) << "the click while pending was ignored";
    EXPECT_EQ(processor->previews()[AmpA].source.modelId, 502);
    EXPECT_TRUE(processor->slotHasModel(AmpA));
    EXPECT_TRUE(p.mainButton.isEnabled());

    const auto requests = loop.service.requests().size();
    p.mainButton.triggerClick();
    settle();
    EXPECT_EQ(loop.service.requests().size(), requests) << "ADD on the playing preview fetches nothing";
    EXPECT_EQ(p.note, "Kept in your library. Play.");
    EXPECT_EQ(p.message, "");
    ASSERT_EQ(processor->modelLibrary().entries().size(), 1u);
    const auto kept = processor->modelLibrary().entries()[0].name;
    EXPECT_EQ(p.inLibrary[502], kept);
    EXPECT_TRUE(processor->previews()[AmpA].path.empty());
    EXPECT_FALSE(fs::exists(slotFolder()));
    EXPECT_EQ(processor->slotNames()[AmpA], juce::String(kept));
}

TEST_F(AddingTest, ALoadingRowCancelsItsFetchAndTheNextTapPlays)
{
    ToneService loop({501, 502}, {}, 1500); // every file answer waits 1.5 s
    ASSERT_TRUE(showTone(loop));
    auto& p = *panel;

    p.previewModel(502);
    ASSERT_EQ(p.previewPending, 502);
    ASSERT_TRUE(settleUntil([&] { return !loop.fileRequests().empty(); }));

    // A click on the loading row: its fetch is broken off and nothing of it plays.
    std::unique_ptr<juce::Component> row(p.refreshComponentForRow(1, false, nullptr));
    auto* loading = dynamic_cast<T3KPanel::ModelRow*>(row.get());
    ASSERT_NE(loading, nullptr);
    ASSERT_EQ(loading->model.id, 502);
    EXPECT_EQ(loading->badge().text, "LOADING");
    loading->mouseUp(tolvane::test::mouseAt(*loading, {5.0f, 5.0f}));
    EXPECT_EQ(p.previewPending, 0);
    EXPECT_EQ(p.note, "Stopped loading.");
    EXPECT_TRUE(p.session->transfers.empty());

    // The file thread is free: the next tap plays.
    p.previewModel(501);
    ASSERT_TRUE(settleUntil([&] { return p.previewPending == 0; }));
    settle(300);
    EXPECT_EQ(processor->previews()[AmpA].source.modelId, 501);
    EXPECT_EQ(p.message, "");
}

TEST_F(AddingTest, CancelStopsAnAddOrAnAddAllAndKeepsNothingOfIt)
{
    ToneService loop({601, 602, 603});
    ASSERT_TRUE(showTone(loop));
    auto& p = *panel;
    const auto rowFor = [&](int index)
    {
        auto row = std::unique_ptr<juce::Component>(p.refreshComponentForRow(index, false, nullptr));
        return std::unique_ptr<T3KPanel::ModelRow>(dynamic_cast<T3KPanel::ModelRow*>(row.release()));
    };
    const auto nothingHalfWritten = [&]
    {
        std::error_code error;
        const auto downloads = folder / "t3k_download"; // beside the library folder
        return !fs::exists(downloads, error) || fs::is_empty(downloads, error);
    };
    // After a CANCEL the panel is at once as it was before the ADD or the run.
    const auto plainAgain = [&](const char* addAllLabel, int rowIndex)
    {
        EXPECT_FALSE(p.adding);
        EXPECT_EQ(p.note, "Stopped adding.");
        EXPECT_EQ(p.message, "");
        EXPECT_EQ(p.mainButton.label, "ADD");
        EXPECT_EQ(p.addAllButton.label, addAllLabel);
        EXPECT_EQ(p.addAllButton.hoverLabel, "");
        EXPECT_EQ(rowFor(rowIndex)->badge().text, "CLICK TO PLAY");
        EXPECT_TRUE(p.session->transfers.empty());
    };
    loop.trickle = true;

    // ADD of a model that trickles: its row reads LOADING, and a click on it cancels.
    p.selectedModelId = 602;
    p.addSelected();
    ASSERT_TRUE(p.adding);
    ASSERT_TRUE(settleUntil([&] { return loop.fileRequests() == std::vector<std::int64_t>{602}; }));
    auto row = rowFor(1);
    ASSERT_EQ(row->model.id, 602);
    EXPECT_EQ(row->badge().text, "LOADING");
    EXPECT_EQ(p.mainButton.label, "ADDING...");
    row->mouseUp(tolvane::test::mouseAt(*row, {5.0f, 5.0f}));
    plainAgain("ADD ALL 3", 1);

    // ADD ALL: 601 arrives whole, then 603 trickles; the run's button is its CANCEL.
    loop.trickle = false;
    p.addAll(); // 601, 603, then 602 (selected)
    ASSERT_TRUE(settleUntil([&] { return p.addDone == 1; }));
    loop.trickle = true;
    ASSERT_TRUE(settleUntil([&] { return loop.fileRequests().size() == 3; }));
    EXPECT_EQ(loop.fileRequests(), (std::vector<std::int64_t>{602, 601, 603}));
    EXPECT_EQ(rowFor(2)->badge().text, "LOADING");
    EXPECT_EQ(p.addAllButton.label, "ADDING 2 OF 3");
    EXPECT_EQ(p.addAllButton.hoverLabel, "CANCEL");
    EXPECT_TRUE(p.addAllButton.isEnabled());
    p.addAllButton.triggerClick();
    settle();
    plainAgain("ADD ALL 2", 2);

    // The stopped downloads' late answers change nothing: only the whole 601 is in the library.
    settle(500);
    ASSERT_EQ(processor->modelLibrary().entries().size(), 1u);
    EXPECT_EQ(p.inLibrary.count(601), 1u);
    EXPECT_TRUE(nothingHalfWritten());
    EXPECT_FALSE(p.adding);
    EXPECT_EQ(p.note, "Stopped adding.");
    EXPECT_TRUE(processor->slotNames()[AmpA].isEmpty()) << "a cancelled run loads nothing";

    // The file thread and the service are free for the next tap.
    loop.trickle = false;
    p.previewModel(603);
    ASSERT_TRUE(settleUntil([&] { return p.previewPending == 0; }));
    EXPECT_EQ(processor->previews()[AmpA].source.modelId, 603);
    EXPECT_EQ(p.message, "");
}

TEST_F(AddingTest, AddAllHandlesTheSelectedModelLastAndEndsWithItPlaying)
{
    ToneService loop({601, 602, 603});
    ASSERT_TRUE(showTone(loop));
    auto& p = *panel;
    p.selectedModelId = 602;
    p.updateButtons();
    EXPECT_EQ(p.addAllButton.label, "ADD ALL 3");

    p.addAllButton.triggerClick();
    ASSERT_TRUE(settleUntil([&] { return p.adding; }));
    EXPECT_EQ(p.addTotal, 3);
    EXPECT_EQ(p.addAllButton.hoverLabel, "CANCEL") << "during a run the button cancels it";
    p.addAll();
    EXPECT_EQ(p.addTotal, 3) << "no second run while one is under way";
    ASSERT_TRUE(settleUntil([&] { return !p.adding; }));
    EXPECT_EQ(loop.fileRequests(), (std::vector<std::int64_t>{601, 603, 602}));
    EXPECT_EQ(p.addDone, 3);
    EXPECT_EQ(p.addFailed, 0);
    EXPECT_EQ(p.addTotal, 0);
    EXPECT_EQ(p.message, "");
    EXPECT_EQ(processor->modelLibrary().entries().size(), 3u);
    ASSERT_EQ(p.inLibrary.count(602), 1u);
    EXPECT_EQ(processor->slotNames()[AmpA], juce::String(p.inLibrary[602]));
    EXPECT_EQ(p.note, "Loaded into YOU. Play.");
    EXPECT_EQ(p.addAllButton.label, "ALL IN LIBRARY");
}

TEST_F(AddingTest, AddAllCountsFailuresInFrontOfTheLastSentence)
{
    struct Case
    {
        std::set<std::int64_t> refused;
        const char* start;
        int failed;
    };
    for (const auto& c :
         {Case{{701, 703}, "2 captures did not download. ", 2}, Case{{703}, "1 capture did not download. ", 1}})
    {
        ToneService loop({701, 702, 703}, c.refused);
        ASSERT_TRUE(showTone(loop));
        auto& p = *panel;
        p.selectedModelId = 703;
        p.addAll();
        ASSERT_TRUE(settleUntil([&] { return !p.adding; }));
        EXPECT_EQ(p.addFailed, c.failed);
        EXPECT_TRUE(p.message.startsWith(c.start)) << p.message;
        EXPECT_GT(p.message.length(), juce::String(c.start).length()) << "the last failure's sentence follows";
        EXPECT_TRUE(processor->slotNames()[AmpA].isEmpty()) << "the selected model failed: nothing is loaded";
        tray.reset();
        for (const auto& entry : processor->modelLibrary().entries())
            fs::remove(libraryRoot / entry.name);
    }
}

TEST_F(AddingTest, OpeningAnotherToneEndsTheRunAfterTheDownloadInFlight)
{
    ToneService loop({801, 802, 803}, {}, 300);
    ASSERT_TRUE(showTone(loop));
    auto& p = *panel;
    p.addAll();
    ASSERT_TRUE(settleUntil([&] { return loop.fileRequests().size() == 1; }));
    p.openTone(8, T3KPanel::mine);
    ASSERT_TRUE(settleUntil([&] { return !p.adding; }));
    settle(500);
    EXPECT_EQ(loop.fileRequests(), std::vector<std::int64_t>{802});
    EXPECT_EQ(processor->modelLibrary().entries().size(), 1u) << "the download in flight still entered the library";
    EXPECT_EQ(p.addFailed, 0);
    EXPECT_EQ(p.message, "");
    EXPECT_TRUE(processor->slotNames()[AmpA].isEmpty());
}

TEST_F(AddingTest, AVanishedModelCountsAsAFailureWithoutASentence)
{
    ToneService loop({901, 902, 903}, {}, 200);
    ASSERT_TRUE(showTone(loop));
    auto& p = *panel;
    p.addAll(); // 902, 903, then 901 (selected)
    std::erase_if(p.models, [](const ::t3k::ui::Model& m) { return m.id == 903; });
    ASSERT_TRUE(settleUntil([&] { return !p.adding; }));
    EXPECT_EQ(loop.fileRequests(), (std::vector<std::int64_t>{902, 901}));
    EXPECT_EQ(p.addFailed, 1);
    EXPECT_EQ(p.message, "1 capture did not download. ");
    EXPECT_EQ(processor->slotNames()[AmpA], juce::String(p.inLibrary[901]));
}

// ---------------------------------------------------------------------------------------------------------------
// Quality-check hooks

class HookTest : public AddingTest
{
protected:
    /** The fixture with tone 52053 listing models 52053 and 52054 (real model files). */
    void useHookFixture()
    {
        const auto copy = fixtureCopy();
        std::ofstream(copy / "models_52053.json")
            << R"({"data":[{"id":52053,"name":"First","model_url":"https://files.tone3000.invalid/models/52053.nam"},)"
               R"({"id":52054,"name":"Second","model_url":"https://files.tone3000.invalid/models/52054.nam"}],)"
               R"("total":2,"total_pages":1})";
        fs::copy_file(copy / "models" / "910001.nam", copy / "models" / "52053.nam");
        fs::copy_file(copy / "models" / "910002.nam", copy / "models" / "52054.nam");
        useFixture(copy);
    }

    /** Opens tone 52053 with the hooks in `mode` and returns what was printed. */
    std::string run(int mode)
    {
        auto& p = makePanel();
        p.hookMode = mode;
        testing::internal::CaptureStdout();
        p.openTone(52053, T3KPanel::mine);
        settle(100);
        return testing::internal::GetCapturedStdout();
    }

    static std::vector<std::string> labels(const std::string& out)
    {
        std::vector<std::string> found;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("C21TAP ", 0) == 0)
                found.push_back(line.substr(7, line.find(" | ") - 7));
        return found;
    }
};

TEST_F(HookTest, TapsKeepsAndTapsAgainInModeOne)
{
    useHookFixture();
    ScopedEnvironment report("TOLVANE_VANTREL_T3K_REPORT", "1");
    ScopedEnvironment models("TOLVANE_VANTREL_T3K_MODEL", "52053, +, 52054");
    const auto out = run(1);
    EXPECT_EQ(labels(out), (std::vector<std::string>{"start", "tapped 52053 playing", "before ADD", "after ADD",
                                                     "tapped 52054 playing"}))
        << out;
    EXPECT_NE(out.find("C21TAP after ADD | preview files 0: | library: [First.nam]"), std::string::npos) << out;
    ASSERT_EQ(processor->modelLibrary().entries().size(), 1u) << "only the first is kept";
    EXPECT_EQ(processor->previews()[AmpA].source.modelId, 52054);
    EXPECT_EQ(panel->hookMode, 0);
    EXPECT_TRUE(panel->hookQueue.empty());
}

TEST_F(HookTest, ModeTwoTapsAndKeepsTheSelectedModelEvenWithoutReports)
{
    useHookFixture();
    const auto out = run(2);
    EXPECT_EQ(out, "") << "nothing is printed without the report variable";
    ASSERT_EQ(processor->modelLibrary().entries().size(), 1u);
    EXPECT_EQ(panel->inLibrary.count(52053), 1u) << "the first model is the selected one";
    EXPECT_TRUE(processor->previews()[AmpA].path.empty());
    EXPECT_EQ(processor->slotNames()[AmpA], juce::String(processor->modelLibrary().entries()[0].name));
}

TEST_F(HookTest, AModelNotInTheListIsReportedNotPlayingAtOnce)
{
    useHookFixture();
    ScopedEnvironment report("TOLVANE_VANTREL_T3K_REPORT", "1");
    ScopedEnvironment models("TOLVANE_VANTREL_T3K_MODEL", "777x");
    const auto out = run(1);
    EXPECT_EQ(labels(out), (std::vector<std::string>{"start", "tapped 777 NOT PLAYING"})) << out;
    EXPECT_FALSE(fs::exists(slotFolder()));
}

TEST_F(HookTest, TheStateLinesOfOnePreview)
{
    useHookFixture();
    ScopedEnvironment report("TOLVANE_VANTREL_T3K_REPORT", "1");
    ScopedEnvironment models("TOLVANE_VANTREL_T3K_MODEL", "52054");
    const auto out = run(1);
    const auto tap = out.find("C21TAP tapped 52054 playing");
    ASSERT_NE(tap, std::string::npos) << out;
    const auto line = out.substr(tap, out.find('\n', tap) - tap);
    const auto& p = *panel;
    const auto name = processor->state().ampName;
    ASSERT_TRUE(name.isNotEmpty());
    const std::string expected =
        "C21TAP tapped 52054 playing | preview files 1: Second.nam | library: | tray CLOSED "
        "view details scrollY 0 | slot plays [" +
        name.toStdString() + "] (preview) | ADD enabled, ALL [ADD ALL 2] enabled | list bottom " +
        std::to_string(p.list.getBottom()) + ", note top " + std::to_string(p.statusArea.getY());
    EXPECT_EQ(line, expected);
    EXPECT_TRUE(fs::exists(processor->previewFolders().slotDir(AmpA) / "1" / "tone.jpg")) << "pictures are not counted";

    const auto listAt = out.find("C21LIST tapped 52054 playing");
    ASSERT_NE(listAt, std::string::npos) << out;
    const auto listLine = out.substr(listAt, out.find('\n', listAt) - listAt);
    const int rowHeight = std::max(1, p.list.getRowHeight());
    const int view = p.list.getViewport()->getViewHeight();
    const int shown = std::min(2, view / rowHeight);
    const std::string expectedList =
        "C21LIST tapped 52054 playing | rows 2, row " + std::to_string(rowHeight) + " pt, view " +
        std::to_string(view) + " pt, content " + std::to_string(2 * rowHeight) + " pt, whole rows shown " +
        std::to_string(shown) + " | fade bottom " + (2 * rowHeight > view ? "ON" : "off") +
        ", top off (10 pt) | picture " + std::to_string((int)p.pictureArea.getHeight()) + " pt";
    EXPECT_EQ(listLine, expectedList);
}

TEST_F(HookTest, TheWaitFollowsAPreviewThatArrivesLater)
{
    ToneService loop({1001, 1002}, {}, 150);
    useService(loop.service.url());
    auto& p = makePanel();
    p.hookMode = 2;
    p.openTone(7, T3KPanel::mine);
    p.selectedModelId = 1002; // as the face marks it, after opening the tone and before its models arrive
    ASSERT_TRUE(settleUntil([&] { return p.hookMode == 0; }));
    EXPECT_EQ(loop.fileRequests(), std::vector<std::int64_t>{1002})
        << "the tapped preview is kept, not downloaded again";
    ASSERT_EQ(processor->modelLibrary().entries().size(), 1u);
    EXPECT_EQ(p.inLibrary.count(1002), 1u);
    EXPECT_TRUE(processor->previews()[AmpA].path.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Snapshots

class AddingSnapshotTest : public AddingTest
{
protected:
    void snapshot(const juce::String& name)
    {
        panel->resized();
        for (int i = 0; i < 3; ++i)
        {
            juce::Image scratch(juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
            juce::Graphics g(scratch);
            panel->paintEntireComponent(g, true);
            settle(150);
        }
        constexpr float scale = 2.0f;
        juce::Image image(juce::Image::ARGB, (int)(panel->getWidth() * scale), (int)(panel->getHeight() * scale), true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colour(0xff0b0e0c));
            g.addTransform(juce::AffineTransform::scale(scale));
            panel->paintEntireComponent(g, true);
        }
        const auto file = juce::File(tolvane::test::outputFolder("amp").string()).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
};

TEST_F(AddingSnapshotTest, WritesSnapshots)
{
    tolvane::fonts::install();
    useFixture();
    auto& p = trayPanel();
    p.openTone(52053, T3KPanel::mine);
    settle();

    // A row playing with its dot, and ADD ready to keep it.
    p.previewModel(910002);
    ASSERT_EQ(p.slotPreviewId(), 910002);
    EXPECT_TRUE(p.mainButton.isEnabled());
    snapshot("t3k_add_preview_playing.png");

    // A run in progress.
    p.adding = true;
    p.addTotal = 3;
    p.addDone = 1;
    p.updateButtons();
    EXPECT_EQ(p.addAllButton.label, "ADDING 2 OF 3");
    snapshot("t3k_add_all_running.png");
    p.adding = false;
    p.addTotal = 0;

    // A run in the fixture, which offers no downloads: the other model fails, the playing one is kept last.
    p.addAll();
    EXPECT_FALSE(p.adding);
    EXPECT_EQ(p.message, "1 capture did not download. Downloads are off in the picture fixture.");
    EXPECT_EQ(p.inLibrary.count(910002), 1u);
    snapshot("t3k_add_all_failed.png");

    // ADD of a model already in the library loads it with the tray's note.
    libraryModel(910001, "Gain 4.nam");
    p.inLibrary = p.libraryIndex();
    p.selectedModelId = 910001;
    p.addSelected();
    EXPECT_EQ(p.message, "");
    EXPECT_EQ(p.note, "Loaded into YOU. Play.");
    EXPECT_EQ(processor->slotNames()[AmpA], "Gain 4.nam");
    snapshot("t3k_add_loaded_note.png");
}

TEST_F(HookTest, TheDelayAnnouncesTheLayoutAndTheWaitGivesUp)
{
    useHookFixture();
    ScopedEnvironment report("TOLVANE_VANTREL_T3K_REPORT", "1");
    ScopedEnvironment models("TOLVANE_VANTREL_T3K_MODEL", "52054");
    ScopedEnvironment delay("TOLVANE_VANTREL_T3K_HOOK_DELAY_MS", "120");
    auto& p = makePanel();
    p.hookMode = 1;
    testing::internal::CaptureStdout();
    p.openTone(52053, T3KPanel::mine);
    const bool tappedEarly = processor->previews()[AmpA].source.modelId == 52054;
    settle(400);
    auto out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(tappedEarly) << "nothing is tapped before the delay";
    EXPECT_EQ(labels(out), (std::vector<std::string>{"start", "laid out", "tapped 52054 playing"})) << out;

    // A preview that never arrives: the wait gives up after its last step.
    p.previewPending = 99;
    testing::internal::CaptureStdout();
    p.hookAwait(52053, 196);
    settle(100);
    EXPECT_EQ(labels(testing::internal::GetCapturedStdout()), std::vector<std::string>{})
        << "still waiting after two steps";
    testing::internal::CaptureStdout();
    settle(400);
    EXPECT_EQ(labels(testing::internal::GetCapturedStdout()), std::vector<std::string>{"tapped 52053 NOT PLAYING"});
}

} // namespace
