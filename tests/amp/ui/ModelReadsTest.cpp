// A choice in the library tray with the program's own model readers: how often the chosen file is read and parsed
// (the alignment job included), and two choices made faster than their work completes.
#include "amp/engine/readers/ReaderSupport.h"
#include "amp/ui/Face.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
using namespace vantrel;
using namespace vantrel::test;
namespace fs = std::filesystem;
using vantrel_ui::Face;
using Probe = vantrel::VantrelProcessorProbe;

/** Runs the message loop until `done` holds; false after 20 s. */
template <typename Predicate>
bool runUntil(Predicate done)
{
    return tolvane::test::runMessagesUntil(done, 20000);
}

/** The real processor, face and tray over a library folder of their own holding copies of shared models. */
class TrayChoices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TOLVANE_REQUIRE_TESTDATA();
        fs::create_directories(libraryRoot);
        for (const char* name : {"wavenet.nam", "BossWN-nano.nam", "lstm.nam", "synthetic_cab_48k_pcm24.wav",
                                 "synthetic_cab_44k1_pcm16.wav"})
            fs::copy_file(tolvane::test::testdataDir() / "models" / name, libraryRoot / name);
        processor = std::make_unique<VantrelProcessor>();
        face = std::make_unique<Face>(*processor,
                                      vantrel_ui::Skin{vantrel_ui::col::body1, vantrel_ui::col::body2,
                                                       vantrel_ui::col::body3, "", true, true, true});
        face->setSize(1280, 760);
        face->refresh();
    }

    /** Clicks the row of `name` in the tray opened on `slot`, as the player does. */
    void click(Slot slot, const std::string& name)
    {
        auto& tray = face->libraryTray;
        face->plates[(size_t)slot].onClick();
        tray.rebuild();
        vantrel_ui::LibraryTray::Row* row = nullptr;
        for (int i = 0; i < (int)tray.rowItems().size() && row == nullptr; ++i)
            if (tray.rowItems()[(size_t)i].entry.name == name)
                row = dynamic_cast<vantrel_ui::LibraryTray::Row*>(tray.listBox().getComponentForRowNumber(i));
        ASSERT_NE(row, nullptr) << name;
        row->mouseUp(tolvane::test::mouseAt(*row, row->getLocalBounds().getCentre().toFloat(), {}));
    }

    std::uint64_t publications() const { return Probe::rig(*processor).storedAlignment.alignmentSerial; }

    /** Clicks, then waits until the alignment the choice asked for is published. */
    void clickAndSettle(Slot slot, const std::string& name)
    {
        const auto before = publications();
        click(slot, name);
        ASSERT_TRUE(runUntil([&] { return publications() != before; })) << "the alignment job never finished";
    }

    fs::path folder = tolvane::test::temporaryFolder();
    fs::path libraryRoot = folder / "Captures";
    ScopedVariable libraryVariable{"TOLVANE_VANTREL_LIBRARY", libraryRoot.string()};
    ScopedVariable presetsVariable{"TOLVANE_VANTREL_PRESETS", (folder / "Presets.xml").string()};
    ScopedVariable noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    std::unique_ptr<VantrelProcessor> processor;
    std::unique_ptr<Face> face;
};

// One choice reads and parses the chosen file once: rig A's model, rig B's copy, both twins, the loudness check and
// the alignment job all come from that read, and the slot of the other kind is neither read nor handed over again.
TEST_F(TrayChoices, OneChoiceReadsAndParsesTheChosenFileOnce)
{
    clickAndSettle(AmpA, "wavenet.nam");
    clickAndSettle(CabinetA, "synthetic_cab_48k_pcm24.wav");

    struct Case
    {
        Slot slot;
        const char* name;
        Slot untouched; // rig B's copy of this slot is left as it was
    };
    auto& counters = detail::modelFileCounters();
    for (const auto& [slot, name, untouched] : {Case{AmpA, "BossWN-nano.nam", CabinetA},
                                                Case{CabinetA, "synthetic_cab_44k1_pcm16.wav", AmpA},
                                                Case{AmpA, "lstm.nam", CabinetA}})
    {
        SCOPED_TRACE(name);
        const auto stageOf = [&](VantrelEngine& engine, Slot s) -> VantrelEngine::Stage&
        { return isAmpSlot(s) ? engine.amp : engine.cabinet; };
        Model* const copy = stageOf(Probe::rig(*processor).engineB, untouched).requested.load();
        Model* const twin = stageOf(Probe::rig(*processor).twin, untouched).requested.load();
        ASSERT_NE(copy, nullptr);
        const long reads = counters.reads.load(), parses = counters.parses.load();

        clickAndSettle(slot, name);

        EXPECT_EQ(counters.reads.load() - reads, 1);
        EXPECT_EQ(counters.parses.load() - parses, 1);
        EXPECT_EQ(processor->slotNames()[slot], name);
        for (VantrelEngine* engine : {&Probe::rig(*processor).engineA, &Probe::rig(*processor).engineB, &Probe::rig(*processor).twin})
        {
            Model* const playing = stageOf(*engine, slot).requested.load();
            ASSERT_NE(playing, nullptr);
            EXPECT_EQ(playing->info().name, name);
        }
        EXPECT_EQ(stageOf(Probe::rig(*processor).engineB, untouched).requested.load(), copy);
        EXPECT_EQ(stageOf(Probe::rig(*processor).twin, untouched).requested.load(), twin);
    }
}

// Two clicks on two captures, the second before the first's work is done (its alignment job may still be queued or
// running): the second plays everywhere and on the nameplate, the stale measurement is never published, and the
// library marks what was played. The library marks every model that was loaded into a slot with the time of its load;
// the first capture was installed and so played, however briefly, and keeps its mark; the second is the newest; no
// other entry gets a mark from these clicks.
TEST_F(TrayChoices, TwoQuickChoicesEndWithTheSecondPlaying)
{
    const auto before = publications();
    click(AmpA, "wavenet.nam");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1); // the first's alignment job may start meanwhile
    click(AmpA, "BossWN-nano.nam");
    ASSERT_TRUE(runUntil([&] { return publications() != before; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300); // room for a stale job to complete

    EXPECT_EQ(publications(), before + 1) << "only the measurement of the rigs as they are now is published";
    EXPECT_EQ(processor->slotNames()[AmpA], "BossWN-nano.nam");
    for (VantrelEngine* engine : {&Probe::rig(*processor).engineA, &Probe::rig(*processor).engineB, &Probe::rig(*processor).twin})
    {
        Model* const playing = engine->amp.requested.load();
        ASSERT_NE(playing, nullptr);
        EXPECT_EQ(playing->info().name, "BossWN-nano.nam");
    }
    face->refresh();
    EXPECT_EQ(face->plates[AmpA].title,
              VantrelProcessor::displayName(Probe::rig(*processor).engineA.amp.requested.load()->info()));

    std::map<std::string, std::int64_t> marked;
    for (const auto& entry : processor->modelLibrary().entries())
        if (entry.lastLoadedAt > 0)
            marked[entry.name] = entry.lastLoadedAt;
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_GE(marked["BossWN-nano.nam"], marked["wavenet.nam"]);

    std::set<std::string> shownLoaded;
    for (const auto& item : face->libraryTray.rowItems())
        if (item.kind == vantrel_ui::LibraryTray::Item::model && item.entry.lastLoadedAt > 0)
            shownLoaded.insert(item.entry.name);
    EXPECT_EQ(shownLoaded, (std::set<std::string>{"BossWN-nano.nam", "wavenet.nam"}));
}

// Choices made while the alignment thread is busy leave at most one job waiting: a waiting job that a newer choice
// supersedes gives up its share of the model images at once, so stepping quickly through large captures never
// keeps the reads of files no slot plays any more. The last choice is still measured.
TEST_F(TrayChoices, AWaitingAlignmentJobGivesUpTheReadsANewerChoiceSupersedes)
{
    clickAndSettle(CabinetA, "synthetic_cab_48k_pcm24.wav");
    clickAndSettle(AmpA, "wavenet.nam");

    juce::WaitableEvent release;
    std::atomic<bool> busy{false};
    Probe::alignerPool(*processor).addJob(
        [&]
        {
            busy = true;
            release.wait(20000);
        });
    ASSERT_TRUE(runUntil([&] { return busy.load(); }));

    // Each choice's alignment job is queued at the next turn of the message loop.
    const auto chooseAndQueue = [&](const std::string& name)
    {
        const int generation = Probe::measureGeneration(*processor);
        click(AmpA, name);
        ASSERT_TRUE(runUntil([&] { return Probe::measureGeneration(*processor) != generation; }));
    };
    chooseAndQueue("BossWN-nano.nam");
    const std::weak_ptr<const ModelImage> superseded = Probe::slotImage(*processor)[AmpA];
    ASSERT_FALSE(superseded.expired());
    const auto before = publications();
    chooseAndQueue("lstm.nam");
    EXPECT_TRUE(superseded.expired()) << "the waiting job still holds the read of a capture no slot plays";

    release.signal();
    ASSERT_TRUE(runUntil([&] { return publications() != before; })) << "the last choice was never measured";
    EXPECT_EQ(processor->slotNames()[AmpA], "lstm.nam");
}

} // namespace
