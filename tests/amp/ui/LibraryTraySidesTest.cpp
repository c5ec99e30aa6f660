// The library tray's import results (files as the chooser returns them) and its TONE3000 side with the panel.
#include "amp/processor/Choose.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/amp/ui/ImportWait.h"
#include "tests/amp/ui/TrayFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;
using vantrel_ui::LibraryTray;
using vantrel_ui::T3KPanel;
namespace fs = std::filesystem;

class TraySides : public TrayTest
{
protected:
    void SetUp() override { LibraryTray::lastSideWasT3k() = false; }

    void TearDown() override
    {
        TrayTest::TearDown();
        LibraryTray::lastSideWasT3k() = false;
    }

    /** A zip written by the test: (entry name, description) pairs. */
    fs::path writeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) const
    {
        juce::ZipFile::Builder builder;
        for (const auto& [entry, text] : members)
        {
            auto* stream = new juce::MemoryInputStream(text.data(), text.size(), true);
            builder.addEntry(stream, 0, entry, juce::Time::getCurrentTime());
        }
        const auto path = folder / name;
        juce::FileOutputStream out(fileOf(path));
        EXPECT_TRUE(out.openedOk());
        EXPECT_TRUE(builder.writeToStream(out, nullptr));
        return path;
    }

    static juce::Array<juce::File> filesOf(const std::vector<fs::path>& paths)
    {
        juce::Array<juce::File> out;
        for (const auto& p : paths)
            out.add(fileOf(p));
        return out;
    }

    std::string packOf(const std::string& name) const
    {
        for (const auto& e : processor->modelLibrary().entries())
            if (e.name == name)
                return e.pack;
        return "?";
    }
};

/** A processor whose slots refuse every model, while its library (reading descriptions) takes them in. */
class RefusingProcessor : public SlotProcessor
{
protected:
    LoadResult readModel(const std::filesystem::path&) const override
    {
        LoadResult result;
        result.status = LoadResult::kUnsupported;
        result.message = "This rig takes no models today.";
        return result;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Import

TEST_F(TraySides, OneGoodCaptureLoadsAndCloses)
{
    makeTray();
    tray->open(AmpA);
    importAndWait(*tray, filesOf({write("Plexi.nam", kAmp)}));
    EXPECT_EQ(processor->slotNames()[AmpA], "Plexi.nam");
    EXPECT_TRUE(tray->statusLine().isEmpty());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(TraySides, TwoCapturesLoadTheFirstAndStayOpen)
{
    makeTray();
    tray->open(AmpA);
    importAndWait(*tray, filesOf({write("One.nam", kAmp), write("Two.nam", kAmp)}));
    EXPECT_EQ(processor->slotNames()[AmpA], "One.nam");
    EXPECT_EQ(processor->modelLibrary().filtered(true).size(), 2u);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(tray->statusLine().isEmpty());
}

TEST_F(TraySides, AZipFromTheCabinetBTrayFillsAmpBThenCabinetB)
{
    ASSERT_TRUE(processor->slotPaths()[AmpB].isEmpty());
    makeTray();
    tray->open(CabinetB);
    tray->pressChip("fav");
    tray->setSearch("zz");
    importAndWait(*tray, filesOf({writeZip("Box.zip", {{"Box/Room.wav", kCab}, {"Box/Lead.nam", kAmp}})}));

    EXPECT_EQ(processor->slotNames()[AmpB], "Lead.nam");
    EXPECT_EQ(processor->slotNames()[CabinetB], "Room.wav");
    EXPECT_TRUE(processor->slotPaths()[AmpA].isEmpty()) << "rig A is not touched";
    EXPECT_TRUE(tray->isVisible()) << "two files came in";
    EXPECT_EQ(packOf("Room.wav"), "Box");

    EXPECT_EQ(tray->currentChip(), "all");
    EXPECT_TRUE(tray->searchText().empty());
    EXPECT_TRUE(tray->searchEditor().getText().isEmpty());
    EXPECT_EQ(tray->openPackNames().count("Box"), 1u);
    ASSERT_EQ(tray->rowItems().size(), 2u) << "the pack's header and its cabinet";
    EXPECT_EQ(tray->rowItems()[1].entry.name, "Room.wav");
}

TEST_F(TraySides, RigBsCabinetWaitsForRigBsAmp)
{
    makeTray();
    tray->open(CabinetB);
    importAndWait(*tray, filesOf({write("Room.wav", kCab)}));
    EXPECT_TRUE(processor->slotPaths()[CabinetB].isEmpty());
    EXPECT_TRUE(tray->statusLine().isEmpty());
    EXPECT_FALSE(tray->isVisible()) << "one file came in and nothing failed";

    tray->open(CabinetA);
    importAndWait(*tray, filesOf({write("Hall.wav", kCab)}));
    EXPECT_EQ(processor->slotNames()[CabinetA], "Hall.wav");
}

TEST_F(TraySides, ARefusedLoadLeavesTheReasonAndTheTrayOpen)
{
    RefusingProcessor refusing;
    Probe::library(refusing) = Library(refusing.modelLibrary().root, &readDescription);
    LibraryTray own(refusing, vantrel_ui::brassAccent());
    own.setBounds(0, 0, 1172, 430);
    int closed = 0;
    own.setOnClose([&] { ++closed; });
    own.open(AmpA);
    importAndWait(own, filesOf({write("Plexi.nam", kAmp)}));
    EXPECT_TRUE(refusing.slotPaths()[AmpA].isEmpty());
    EXPECT_FALSE(refusing.lastErrorSentence().isEmpty());
    EXPECT_EQ(own.statusLine(), refusing.lastErrorSentence());
    EXPECT_TRUE(own.isVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(own.listedEntries().size(), 1u) << "the model stays in the library";
}

// A pack of many captures is read on a job thread: while the reading is held up, the message thread goes on,
// the tray shows how far the import is, IMPORT is off and a second choice is turned away; then the import ends as
// before.
TEST_F(TraySides, AnImportRunsOffTheMessageThreadWithAProgressLine)
{
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    std::atomic<int> read{0};
    Probe::library(*processor) = Library(processor->modelLibrary().root,
                                         [&](const fs::path& file)
                                         {
                                             if (read++ == 3)
                                             {
                                                 const std::lock_guard<std::mutex> wait(gate);
                                             }
                                             return readDescription(file);
                                         });
    makeTray();
    tray->open(AmpA);
    std::vector<fs::path> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(write("Capture " + std::to_string(i) + ".nam", kAmp));
    tray->importChosen(filesOf(files));

    for (int i = 0; i < 500 && read.load() < 4; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // the progress of the third file
    ASSERT_TRUE(tray->importing());
    EXPECT_EQ(tray->statusLine(), juce::String(juce::CharPointer_UTF8("Importing\xe2\x80\xa6 3 files read")));
    EXPECT_FALSE(tray->importControl().isEnabled());
    tray->importChosen(filesOf({write("Late.nam", kAmp)}));
    EXPECT_EQ(tray->statusLine(), "An import is still under way.");

    held.unlock();
    for (int i = 0; i < 3000 && tray->importing(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_FALSE(tray->importing());
    EXPECT_TRUE(tray->importControl().isEnabled());
    EXPECT_TRUE(tray->statusLine().isEmpty());
    EXPECT_EQ(processor->modelLibrary().filtered(true).size(), 40u);
    EXPECT_EQ(processor->slotNames()[AmpA], "Capture 0.nam");
}

TEST_F(TraySides, StatusTexts)
{
    makeTray();
    tray->open(AmpA);
    importAndWait(*tray, {});
    EXPECT_EQ(tray->statusLine(), "Nothing was imported.");
    EXPECT_TRUE(tray->isVisible());

    importAndWait(*tray, filesOf({folder / "gone.nam"}));
    EXPECT_EQ(tray->statusLine(), "That file is no longer where it was.");

    importAndWait(*tray, filesOf({write("A.nam", kAmp), folder / "x.nam", write("B.nam", kAmp), folder / "y.nam",
                                  folder / "z.nam"}));
    EXPECT_EQ(tray->statusLine(),
              "2 added. 3 files did not come in. First: x.nam: That file is no longer where it was.");
    EXPECT_EQ(processor->slotNames()[AmpA], "A.nam");
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(closes, 0);

    importAndWait(*tray, filesOf({write("C.nam", kAmp), folder / "w.nam"}));
    EXPECT_EQ(tray->statusLine(), "1 added. w.nam: That file is no longer where it was.");
    EXPECT_TRUE(tray->isVisible()) << "something failed";
}

// ---------------------------------------------------------------------------------------------------------------
// The TONE3000 side

TEST_F(TraySides, OnePanelMadeOnceAndPlaced)
{
    makeTray(1172, 430);
    tray->open(AmpA);
    EXPECT_EQ(tray->t3kPanel(), nullptr);
    tray->setSource(true);
    auto* panel = tray->t3kPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParentComponent(), tray.get());
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 32, 1172, 398));
    EXPECT_TRUE(panel->isVisible());
    tray->setSource(false);
    EXPECT_FALSE(panel->isVisible());
    tray->setSource(true);
    EXPECT_EQ(tray->t3kPanel(), panel);
    int panels = 0;
    for (auto* c : tray->getChildren())
        panels += dynamic_cast<T3KPanel*>(c) != nullptr ? 1 : 0;
    EXPECT_EQ(panels, 1);

    tray->setSize(300, 20);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 32, 300, 0));
}

TEST_F(TraySides, TheLibraryPartsHideAndComeBackWithAReload)
{
    writeLibrary("a.nam", kAmp);
    ASSERT_TRUE(choose(*processor, AmpA, "a.nam"));
    makeTray();
    tray->open(AmpA);
    ASSERT_TRUE(tray->clearControl().isVisible());

    tray->setSource(true);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&tray->listBox(), &tray->searchEditor(), &tray->importControl(),
                                                 &tray->doneControl(), &tray->clearControl()})
        EXPECT_FALSE(c->isVisible()) << c->getName();

    writeLibrary("b.nam", kAmp);
    tray->t3kPanel()->secondButton.triggerClick(); // NOT NOW
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(tray->showsT3k());
    EXPECT_FALSE(LibraryTray::lastSideWasT3k());
    EXPECT_FALSE(tray->t3kPanel()->isVisible());
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&tray->listBox(), &tray->searchEditor(), &tray->importControl(),
                                                 &tray->doneControl(), &tray->clearControl()})
        EXPECT_TRUE(c->isVisible()) << c->getName();
    EXPECT_EQ(tray->listedEntries().size(), 2u) << "reloaded on the way back";

    processor->clearSlot(AmpA);
    tray->setSource(true);
    tray->setSource(false);
    EXPECT_FALSE(tray->clearControl().isVisible()) << "CLEAR follows the slot's path";
}

TEST_F(TraySides, EveryShowingTellsThePanelItsSlotAndStartsSignedOut)
{
    makeTray();
    tray->open(AmpB);
    tray->setSource(true);
    auto* panel = tray->t3kPanel();
    EXPECT_EQ(panel->slot, (int)AmpB);
    EXPECT_TRUE(panel->ampMode);
    EXPECT_EQ(panel->view, T3KPanel::splash);
    EXPECT_FALSE(panel->signedIn());

    panel->message = "old trouble";
    panel->view = T3KPanel::browse;
    tray->close();
    tray->open(CabinetA);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_TRUE(tray->showsT3k()) << "reopened on the side it was left on";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->slot, (int)CabinetA);
    EXPECT_FALSE(panel->ampMode);
    EXPECT_TRUE(panel->message.isEmpty());
    EXPECT_EQ(panel->view, T3KPanel::splash) << "signed out";
}

TEST_F(TraySides, PanelLoadsSayWhereTheModelWent)
{
    writeLibrary("Lead.nam", kAmp);
    writeLibrary("Room.wav", kCab);
    writeLibrary("broken.nam", "kind=broken\n");
    struct Case
    {
        Slot slot;
        bool you;
        const char* model;
        const char* note;
    };
    const Case cases[] = {
        {AmpA, true, "Lead.nam", "Loaded into YOU. Play."},
        {CabinetA, true, "Room.wav", "Loaded into YOU. Play."},
        {AmpA, false, "Lead.nam", "Loaded. Play."},
        {CabinetA, false, "Room.wav", "Loaded. Play."},
        {AmpB, true, "Lead.nam", "Loaded into SECOND GUITARIST. Play."},
        {CabinetB, false, "Room.wav", "Loaded into SECOND GUITARIST. Play."},
    };
    makeTray();
    for (const auto& c : cases)
    {
        tray->setYouLabel(c.you);
        tray->open(c.slot);
        tray->setSource(true);
        auto* panel = tray->t3kPanel();
        const int before = changes;
        panel->onLoad(c.model);
        EXPECT_EQ(processor->slotNames()[(size_t)c.slot], c.model) << c.note;
        EXPECT_EQ(panel->note, c.note);
        EXPECT_TRUE(panel->message.isEmpty()) << "success is never drawn as an error";
        EXPECT_EQ(changes, before + 1);
    }

    auto* panel = tray->t3kPanel();
    tray->open(AmpA);
    panel->onLoad("broken.nam");
    EXPECT_FALSE(processor->lastErrorSentence().isEmpty());
    EXPECT_EQ(panel->message, processor->lastErrorSentence());
    EXPECT_TRUE(panel->note.isEmpty());

    tray->open(AmpA);
    panel->onPlay("Lead.nam");
    EXPECT_EQ(processor->slotNames()[AmpA], "Lead.nam");
    EXPECT_TRUE(panel->note.isEmpty() && panel->message.isEmpty()) << "a preview plays quietly";
    panel->onPlay("broken.nam");
    EXPECT_EQ(panel->message, processor->lastErrorSentence());

    const int before = changes;
    panel->onKept("Lead.nam");
    EXPECT_EQ(panel->note, "Kept in your library. Play.");
    EXPECT_EQ(changes, before + 1);
    panel->onChanged(true);
    panel->onPicturesChanged();
    EXPECT_EQ(changes, before + 3);
}

TEST_F(TraySides, DoneClosesAndTheHeadAreasSwitchSides)
{
    makeTray();
    tray->open(AmpB);
    tray->setSource(true);
    tray->t3kPanel()->doneButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(LibraryTray::lastSideWasT3k()) << "DONE keeps the side";

    tray->open(AmpB);
    const auto findHit = [&](const juce::String& name) -> vantrel_ui::HitAreas::Hit*
    {
        for (auto& hit : tray->hitAreas().hits)
            if (hit->isVisible() && hit->getName() == name)
                return hit.get();
        return nullptr;
    };
    ASSERT_NE(findHit("MY CAPTURES"), nullptr);
    findHit("MY CAPTURES")->clicked();
    EXPECT_FALSE(tray->showsT3k());
    ASSERT_NE(findHit("TONE3000"), nullptr);
    findHit("TONE3000")->clicked();
    EXPECT_TRUE(tray->showsT3k());
    EXPECT_TRUE(tray->t3kPanel()->isVisible());
}

} // namespace
