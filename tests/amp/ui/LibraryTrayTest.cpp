// The library tray over a real processor and library: chips, packs, filtered lists, search, rows, the row menu,
// removal and the footer buttons.
#include "amp/processor/Choose.h"
#include "framework/platform/ExternalOpen.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/amp/ui/TrayFixtures.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;
using vantrel_ui::LibraryTray;
namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

juce::MouseEvent eventOn(juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {}, bool dragged = false,
                         int clicks = 1)
{
    return tolvane::test::mouseFrom(c, p, p, mods, dragged, clicks);
}

/** Lets the text editor's posted notifications (text change, Escape) arrive. */
using tolvane::test::settle;

class Tray : public TrayTest
{
protected:
    /** The row component showing `name`, painted once so that its star area is known. */
    LibraryTray::Row* rowOf(const std::string& name)
    {
        for (int i = 0; i < (int)tray->rowItems().size(); ++i)
            if (tray->rowItems()[(size_t)i].kind == LibraryTray::Item::model &&
                tray->rowItems()[(size_t)i].entry.name == name)
            {
                auto* row = dynamic_cast<LibraryTray::Row*>(tray->listBox().getComponentForRowNumber(i));
                if (row == nullptr)
                    return nullptr;
                juce::Image image(juce::Image::ARGB, std::max(row->getWidth(), 1), std::max(row->getHeight(), 1), true);
                juce::Graphics g(image);
                row->paintEntireComponent(g, true);
                return row;
            }
        return nullptr;
    }

    bool favourite(const std::string& name) const
    {
        for (const auto& e : processor->modelLibrary().entries())
            if (e.name == name)
                return e.favorite;
        return false;
    }
};

TEST_F(Tray, ChipsFollowTheSlotKind)
{
    writeLibrary("a.nam", "kind=amp\ngear=pedal\n");
    writeLibrary("b.nam", "kind=amp\ngear=full_rig\n");
    writeLibrary("c.nam", "kind=amp\ngear=amp\n");
    writeLibrary("d.wav", "kind=cab\n");
    makeTray();

    tray->open(AmpA);
    EXPECT_EQ(chipKeys(), (Strings{"all", "fav", "recent", "gear:amp", "gear:pedal", "gear:full_rig"}));
    EXPECT_EQ(tray->chipList()[1].label, juce::String::fromUTF8("\xe2\x98\x85 FAVORITES"));
    EXPECT_EQ(tray->chipList()[5].label, tray->chipList()[5].label.toUpperCase());
    EXPECT_EQ(tray->chipAreas().size(), tray->chipList().size());
    EXPECT_EQ(tray->searchEditor().getTextToShowWhenEmpty(), "Search amp, pedal, maker, pack, tone");
    EXPECT_TRUE(tray->isVisible());

    tray->open(CabinetA);
    EXPECT_EQ(chipKeys(), (Strings{"all", "fav", "recent"}));
    EXPECT_EQ(tray->searchEditor().getTextToShowWhenEmpty(), "Search cabinets");
    EXPECT_EQ(rows(), (Strings{"d.wav"}));
}

TEST_F(Tray, ChipPressesAndAVanishedChip)
{
    writeLibrary("a.nam", "kind=amp\ngear=pedal\n");
    writeLibrary("b.nam", "kind=amp\ngear=amp\n");
    makeTray();
    tray->open(AmpA);

    tray->pressChip("gear:pedal");
    EXPECT_EQ(tray->currentChip(), "gear:pedal");
    EXPECT_EQ(rows(), (Strings{"a.nam"}));
    tray->pressChip("gear:pedal");
    EXPECT_EQ(tray->currentChip(), "all") << "pressing the selected chip gives ALL";
    tray->pressChip("all");
    EXPECT_EQ(tray->currentChip(), "all");

    tray->pressChip("gear:pedal");
    fs::remove(libraryRoot / "a.nam");
    tray->reload();
    tray->rebuild();
    EXPECT_EQ(tray->currentChip(), "all") << "the pedal chip vanished with its last model";
    EXPECT_EQ(rows(), (Strings{"b.nam"}));
}

TEST_F(Tray, PackViewSingleFilesAndTheLoadedPackOpen)
{
    writeLibrary("a.nam", kAmp);
    writeLibrary("b.nam", kAmp);
    writeLibrary("c.nam", kAmp);
    writeLibrary("d.nam", kAmp);
    makeTray();
    tray->open(AmpA);
    EXPECT_EQ(rows(), (Strings{"a.nam", "b.nam", "c.nam", "d.nam"})) << "no packs: no header";

    setState({{"a.nam", {{"pack", "Zeta"}}}, {"b.nam", {{"pack", "alpha"}}}, {"c.nam", {{"pack", "Zeta"}}}});
    ASSERT_TRUE(choose(*processor, AmpA, "c.nam"));
    tray->open(AmpA);
    EXPECT_EQ(rows(), (Strings{"[alpha 1]", "[Zeta 2]", "a.nam", "c.nam", "[single]", "d.nam"}));
    EXPECT_TRUE(tray->rowItems()[1].hasLoaded);
    EXPECT_TRUE(tray->rowItems()[3].inPack && tray->rowItems()[3].hasLoaded);
    EXPECT_FALSE(tray->rowItems()[0].isOpen);

    tray->togglePack("Zeta");
    EXPECT_EQ(rows(), (Strings{"[alpha 1]", "[Zeta 2]", "[single]", "d.nam"}));
    tray->togglePack("alpha");
    EXPECT_EQ(rows(), (Strings{"[alpha 1]", "b.nam", "[Zeta 2]", "[single]", "d.nam"}));
}

TEST_F(Tray, SearchAndRecent)
{
    nlohmann::json state;
    for (int i = 0; i < 20; ++i)
    {
        const auto name = std::string(i % 2 == 0 ? "Plexi" : "Twin") + std::to_string(100 + i) + ".nam";
        writeLibrary(name, kAmp);
        state[name] = {{"lastLoadedAt", 1000 + i}, {"pack", "P"}};
    }
    setState(state);
    makeTray();
    tray->open(AmpA);

    tray->pressChip("recent");
    ASSERT_EQ(tray->rowItems().size(), 15u);
    EXPECT_EQ(tray->rowItems()[0].entry.name, "Twin119.nam");
    EXPECT_TRUE(tray->rowItems()[0].flat);

    tray->searchEditor().setText("plexi", true);
    settle();
    EXPECT_EQ(tray->searchText(), "plexi");
    ASSERT_EQ(tray->rowItems().size(), 10u) << "the search narrows before the 15 are taken";
    EXPECT_EQ(tray->rowItems()[0].entry.name, "Plexi118.nam");

    tray->pressChip("recent"); // back to ALL
    tray->searchEditor().setText("   ", true);
    settle();
    EXPECT_EQ(rows(), (Strings{"[P 20]"})) << "spaces only: the pack view";
}

TEST_F(Tray, EscapeEmptiesTheSearchThenCloses)
{
    writeLibrary("a.nam", kAmp);
    makeTray();
    tray->open(AmpA);
    tray->searchEditor().setText("zzz", true);
    settle();
    EXPECT_TRUE(tray->rowItems().empty());

    tray->searchEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    settle();
    EXPECT_TRUE(tray->searchEditor().getText().isEmpty());
    EXPECT_EQ(tray->searchText(), "");
    EXPECT_EQ(rows(), (Strings{"a.nam"}));
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(closes, 0);

    tray->searchEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    settle();
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(Tray, OnePictureGivesEveryModelRowTheSquare)
{
    writeLibrary("a.nam", kAmp);
    writeLibrary("b.nam", kAmp);
    makeTray();
    tray->open(AmpA);
    for (const auto& item : tray->rowItems())
        EXPECT_FALSE(item.pictureColumn);

    setState({{"a.nam", {{"source", {{"service", "tone3000"}, {"toneId", 5}}}}},
              {"b.nam", {{"source", {{"service", "elsewhere"}, {"toneId", 6}}}}}});
    writePicture(5);
    writePicture(6);
    tray->open(AmpA);
    ASSERT_EQ(tray->rowItems().size(), 2u);
    EXPECT_EQ(tray->rowItems()[0].picture.toStdString(), processor->modelLibrary().picturePath(5).string());
    EXPECT_TRUE(tray->rowItems()[1].picture.isEmpty()) << "only TONE3000 sources have pictures";
    EXPECT_TRUE(tray->rowItems()[0].pictureColumn && tray->rowItems()[1].pictureColumn);
    ASSERT_NE(rowOf("a.nam"), nullptr);
    EXPECT_TRUE(rowOf("a.nam")->image.isValid());
}

TEST_F(Tray, RowClicksStarsDragsAndDoubleClicks)
{
    writeLibrary("a.nam", kAmp);
    writeLibrary("b.nam", kAmp);
    makeTray();
    tray->open(AmpA);

    // The star toggles the favourite and loads nothing, also when double-clicked.
    auto* row = rowOf("a.nam");
    ASSERT_NE(row, nullptr);
    const auto star = row->starArea.getCentre();
    row->mouseUp(eventOn(*row, star));
    EXPECT_TRUE(favourite("a.nam"));
    row = rowOf("a.nam");
    row->mouseUp(eventOn(*row, star));
    row = rowOf("a.nam");
    row->mouseDoubleClick(eventOn(*row, star, {}, false, 2));
    EXPECT_FALSE(favourite("a.nam"));
    EXPECT_TRUE(processor->slotNames()[0].isEmpty());

    // A drag loads nothing; a popup click opens the menu and loads nothing.
    const juce::Point<float> middle{300.0f, 18.0f};
    row = rowOf("a.nam");
    row->mouseUp(eventOn(*row, middle, {}, true));
    row = rowOf("a.nam");
    row->mouseUp(eventOn(*row, middle, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    row = rowOf("a.nam");
    row->mouseUp(eventOn(*row, middle, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ(tray->rowMenuCount(), 2);
    EXPECT_TRUE(processor->slotNames()[0].isEmpty());
    EXPECT_EQ(changes, 0);

    // A click loads and stays open; a double click ends loaded and closed.
    row = rowOf("a.nam");
    row->mouseUp(eventOn(*row, middle));
    EXPECT_EQ(processor->slotNames()[0], "a.nam");
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(changes, 1);

    row = rowOf("b.nam");
    row->mouseUp(eventOn(*row, middle));
    row = rowOf("b.nam");
    row->mouseDoubleClick(eventOn(*row, middle, {}, false, 2));
    EXPECT_EQ(processor->slotNames()[0], "b.nam");
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(changes, 2) << "the double click found the model loaded and only closed";
}

TEST_F(Tray, AFailedLoadShowsTheReasonAndStaysOpen)
{
    writeLibrary("broken.nam", "kind=broken\n");
    makeTray();
    tray->open(AmpA);
    LibraryEntry broken;
    broken.name = "broken.nam";
    tray->choose(broken, true);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_FALSE(tray->statusLine().isEmpty());
    EXPECT_EQ(tray->statusLine(), processor->lastErrorSentence());
}

TEST_F(Tray, RowMenuItems)
{
    writeLibrary("a.nam", kAmp);
    setState({{"a.nam", {{"favorite", true}}}});
    makeTray();
    tray->open(AmpA);
    const auto entry = tray->listedEntries().at(0);
    const auto menu = tray->rowMenuFor(entry);
    juce::PopupMenu::MenuItemIterator it(menu);
    Strings texts;
    while (it.next())
        texts.push_back(it.getItem().isSeparator ? "-" : it.getItem().text.toStdString());
    EXPECT_EQ(texts, (Strings{"Load", "Remove from Favorites", "Open Containing Folder", "-", "Remove from Library"}));

    tray->rowMenuChosen(2, entry);
    EXPECT_FALSE(favourite("a.nam"));
    tray->rowMenuChosen(0, entry);
    EXPECT_TRUE(processor->slotNames()[0].isEmpty());
    tray->rowMenuChosen(1, entry);
    EXPECT_EQ(processor->slotNames()[0], "a.nam");
}

TEST_F(Tray, OpenContainingFolderRecordsTheFolderOnly)
{
    writeLibrary("a.nam", kAmp);
    makeTray();
    tray->open(AmpA);
    juce::Array<juce::StringArray> calls;
    const auto previous = tolvane::setExternalLauncher([&](const juce::StringArray& argv) {
        calls.add(argv);
        return true;
    });
    const auto entry = tray->listedEntries().at(0);
    tray->rowMenuChosen(3, entry);
    fs::remove(libraryRoot / "a.nam");
    tray->rowMenuChosen(3, entry); // gone: nothing
    tolvane::setExternalLauncher(previous);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], juce::StringArray(juce::String("xdg-open"), juce::File(libraryRoot.string()).getFullPathName()));
}

TEST_F(Tray, RemovalEmptiesSlotsFirstAndKeepsASharedPicture)
{
    writeLibrary("a.nam", kAmp);
    writeLibrary("b.nam", kAmp);
    makeTray();
    ASSERT_TRUE(processor->loadNamed("a.nam", AmpA));
    ASSERT_TRUE(processor->loadNamed("a.nam", AmpB));
    setState({{"a.nam", {{"source", {{"service", "tone3000"}, {"toneId", 3}}}}},
              {"b.nam", {{"source", {{"service", "tone3000"}, {"toneId", 3}}}}}});
    writePicture(3);
    tray->open(AmpA);

    // Both slots that hold the model are empty by the time the face hears of the change.
    bool slotsEmptyAtChange = false;
    tray->setOnChange(
        [&]
        {
            ++changes;
            slotsEmptyAtChange = processor->slotNames()[0].isEmpty() && processor->slotNames()[2].isEmpty();
        });
    tray->rowMenuChosen(4, tray->listedEntries().at(0));
    EXPECT_TRUE(slotsEmptyAtChange);
    EXPECT_TRUE(processor->slotPaths()[0].isEmpty());
    EXPECT_TRUE(processor->slotPaths()[2].isEmpty());
    EXPECT_FALSE(fs::exists(libraryRoot / "a.nam"));
    EXPECT_TRUE(fs::exists(processor->modelLibrary().picturePath(3)));
    EXPECT_EQ(rows(), (Strings{"b.nam"}));
    EXPECT_EQ(changes, 1);

    tray->rowMenuChosen(4, tray->listedEntries().at(0));
    EXPECT_FALSE(fs::exists(processor->modelLibrary().picturePath(3)));
    EXPECT_TRUE(tray->rowItems().empty());
    EXPECT_TRUE(tray->statusLine().isEmpty());
}

TEST_F(Tray, AnUnsafeNameDeletesNothingButEmptiesItsSlots)
{
    writeLibrary("a.nam", kAmp);
    const auto outside = write("evil.nam", kAmp);
    makeTray();
    tray->open(AmpA);
    Probe::slotName(*processor)[1] = "../evil.nam";
    LibraryEntry entry;
    entry.name = "../evil.nam";
    tray->removeFromLibrary(entry);
    EXPECT_TRUE(processor->slotNames()[1].isEmpty());
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(libraryRoot / "a.nam"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(tray->statusLine().isEmpty());
}

TEST_F(Tray, WhatCannotBeRemovedKeepsItsStateAndSaysSo)
{
    // A folder where the model was cannot be unlinked: the outcome of a file without permission.
    writeLibrary("a.nam", kAmp);
    fs::create_directories(libraryRoot / "stuck.nam" / "inside");
    setState({{"stuck.nam", {{"favorite", true}}}});
    makeTray();
    tray->open(AmpA);
    LibraryEntry entry;
    entry.name = "stuck.nam";
    tray->removeFromLibrary(entry);
    EXPECT_EQ(tray->statusLine(), "That model could not be removed from the library.");
    EXPECT_TRUE(processor->modelLibrary().readState().contains("stuck.nam"));
}

TEST_F(Tray, FooterButtons)
{
    writeLibrary("a.nam", kAmp);
    makeTray();
    tray->open(AmpA);
    EXPECT_FALSE(tray->clearControl().isVisible()) << "nothing to clear";
    ASSERT_TRUE(choose(*processor, AmpA, "a.nam"));
    tray->open(AmpA);
    EXPECT_TRUE(tray->clearControl().isVisible());
    EXPECT_TRUE(tray->importControl().primary);
    tray->clearControl().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(processor->slotPaths()[0].isEmpty());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(changes, 1);
}

TEST_F(Tray, TheSideIsRememberedAcrossSlots)
{
    makeTray();
    tray->open(AmpA);
    tray->setSource(true);
    EXPECT_FALSE(tray->listBox().isVisible());
    tray->close();
    tray->open(CabinetB);
    EXPECT_TRUE(tray->showsT3k());
    tray->setSource(false);
    EXPECT_FALSE(LibraryTray::lastSideWasT3k());
    EXPECT_TRUE(tray->listBox().isVisible());
}

// ---------------------------------------------------------------------------------------------------------------

TEST(TrayRows, SubtitlesAndTags)
{
    struct Case
    {
        const char* what;
        bool flat;
        std::string pack, make, model, tone;
        const char* subtitle;
    };
    const Case cases[]{
        {"nothing", false, "", "", "", "", ""},
        {"make inside model", false, "", "Orbis", "Orbis 50", "", "Orbis 50"},
        {"make in other case", false, "", "orbis", "ORBIS 50", "", "ORBIS 50"},
        {"make and model", false, "", "Vox", "AC30", "high_gain", "Vox AC30  \xc2\xb7  high gain"},
        {"pack names the gear (filtered)", true, "Crunch Pack", "Crunch", "", "clean", "Crunch Pack  \xc2\xb7  clean"},
        {"pack view keeps the gear", false, "Crunch Pack", "Crunch", "", "clean", "Crunch  \xc2\xb7  clean"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryTray::Item item;
        item.flat = c.flat;
        item.entry.pack = c.pack;
        item.entry.gearMake = c.make;
        item.entry.gearModel = c.model;
        item.entry.toneType = c.tone;
        EXPECT_EQ(LibraryTray::subtitleFor(item), juce::String::fromUTF8(c.subtitle));
    }

    LibraryEntry e;
    e.format = "NAM";
    e.trainedSampleRate = 44100;
    EXPECT_EQ(LibraryTray::formatTag(e), "NAM  44.1 KHZ");
    e.trainedSampleRate = 48000;
    EXPECT_EQ(LibraryTray::formatTag(e), "NAM  48 KHZ");
    e.trainedSampleRate = -1;
    EXPECT_EQ(LibraryTray::formatTag(e), "NAM");
}

TEST(TrayButtons, ALongLabelLosesSpacingThenSize)
{
    using vantrel_ui::TrayButton;
    const auto plain = TrayButton::fitLabel("DONE", 100);
    EXPECT_EQ(plain.spacingSteps, 0);
    EXPECT_EQ(plain.heightSteps, 0);

    const auto crowded = TrayButton::fitLabel("IMPORT FROM ELSEWHERE", 1);
    EXPECT_EQ(crowded.spacingSteps, 6);
    EXPECT_FLOAT_EQ(crowded.spacing, 0.6f);
    EXPECT_EQ(crowded.heightSteps, 8);
    EXPECT_FLOAT_EQ(crowded.height, 7.0f);

    // Just too wide at full spacing: spacing gives first, the size stays.
    const auto text = juce::String("IMPORT");
    const auto room = vantrel_ui::bk::spacedWidth(text, vantrel_ui::bk::sans(9, true), 1.7f);
    const auto some = TrayButton::fitLabel(text, room);
    EXPECT_EQ(some.spacingSteps, 1);
    EXPECT_EQ(some.heightSteps, 0);

    TrayButton button("IMPORT");
    button.setLabel("KEEP");
    EXPECT_EQ(button.label, "KEEP");
    EXPECT_EQ(button.getButtonText(), "KEEP");
}

} // namespace
