// The face's user presets: the panel's save, rename and delete with their notices and the presets file after
// each, a presets file that cannot be written, the menu's items, stepping, the save suggestion, the panel's keys,
// the menu living with its own face, and the start-up rows for presets, the library tray and its TONE3000 side.
#include "amp/processor/Choose.h"
#include "amp/ui/Face.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;
using vantrel_ui::Face;
using vantrel_ui::PresetPanel;
using Kind = vantrel_ui::PresetPanel::Kind;

vantrel_ui::Skin vantrelSkin()
{
    return {vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, true};
}

/** Files may grow to 64 bytes at most while it lives: the presets file stays readable but cannot be written. */
struct NoWrites
{
    NoWrites()
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        auto small = previous;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~NoWrites()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

class FacePresets : public SlotTest
{
protected:
    ScopedVariable noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    juce::File presetsFile{(folder / "Presets.xml").string()};

    void SetUp() override
    {
        writeLibrary("Plexi.nam", kAmp);
        writeLibrary("Tweed.nam", kAmp);
        writeLibrary("Greenback.wav", kCab);
        ASSERT_TRUE(choose(*processor, AmpA, "Plexi.nam"));
    }

    /** Types `text` into the open panel and confirms. */
    static void commitTyped(Face& face, const juce::String& text)
    {
        ASSERT_NE(face.presetPanel.editor, nullptr);
        face.presetPanel.editor->setText(text, false);
        face.presetPanel.commit();
    }

    /** Saves the present sound under each name through the panel. */
    static void saveAll(Face& face, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
        {
            face.openPresetPanel(Kind::save);
            commitTyped(face, name);
        }
    }

    juce::StringArray namesInFile() const
    {
        PresetStore store(presetsFile);
        store.reload();
        juce::StringArray names;
        for (const auto& p : store.presets)
            names.add(p.name);
        return names;
    }

    static juce::StringArray boxItems(Face& face)
    {
        juce::StringArray items;
        for (int i = 0; i < face.presetBox.getNumItems(); ++i)
            items.add(face.presetBox.getItemText(i));
        return items;
    }

    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };
    static std::vector<Item> itemsOf(const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& i = it.getItem();
            if (!i.isSeparator)
                items.push_back({i.itemID, i.text, i.isEnabled, i.isTicked});
        }
        return items;
    }
};

TEST_F(FacePresets, SaveRenameAndDeleteThroughThePanel)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);

    face.openPresetPanel(Kind::save);
    EXPECT_TRUE(face.presetPanel.isVisible());
    EXPECT_EQ(face.presetPanel.editor->getText(), "Plexi");
    commitTyped(face, "  \t ");
    EXPECT_EQ(face.presetPanel.notice, "Give the preset a name");
    EXPECT_TRUE(face.presetPanel.isVisible());
    commitTyped(face, "Clean");
    EXPECT_FALSE(face.presetPanel.isVisible());
    saveAll(face, {"Crunch"});
    EXPECT_EQ(namesInFile(), juce::StringArray("Clean", "Crunch"));
    EXPECT_EQ(processor->currentPresetName(), "Crunch");
    EXPECT_EQ(boxItems(face), juce::StringArray("Clean", "Crunch"));
    EXPECT_EQ(face.presetBox.getSelectedId(), 102);

    // Saving over an existing name replaces it: no refusal.
    saveAll(face, {"Clean"});
    EXPECT_EQ(namesInFile(), juce::StringArray("Clean", "Crunch"));
    EXPECT_EQ(processor->currentPresetName(), "Clean");

    // The rename's refusals keep the panel open with the typed text.
    face.openPresetPanel(Kind::rename);
    EXPECT_EQ(face.presetPanel.editor->getText(), "Clean");
    commitTyped(face, "Crunch");
    EXPECT_EQ(face.presetPanel.notice, "A preset is already called \"Crunch\"");
    EXPECT_EQ(face.presetPanel.editor->getText(), "Crunch");
    commitTyped(face, " ");
    EXPECT_EQ(face.presetPanel.notice, "Give the preset a name");

    // Renaming to the same name writes nothing but still refreshes the face.
    const auto old = juce::Time(2001, 0, 1, 0, 0);
    ASSERT_TRUE(presetsFile.setLastModificationTime(old));
    const int counter = processor->stateRevision();
    commitTyped(face, "Clean");
    EXPECT_FALSE(face.presetPanel.isVisible());
    EXPECT_EQ(presetsFile.getLastModificationTime(), old);
    EXPECT_EQ(processor->stateRevision(), counter + 1);

    // Names are compared exactly: "clean" is a new name.
    face.openPresetPanel(Kind::rename);
    commitTyped(face, "clean");
    EXPECT_FALSE(face.presetPanel.isVisible());
    EXPECT_EQ(namesInFile(), juce::StringArray("clean", "Crunch"));
    EXPECT_EQ(processor->currentPresetName(), "clean");

    // Another program deleted the preset meanwhile.
    face.openPresetPanel(Kind::rename);
    {
        PresetStore other(presetsFile);
        other.reload();
        other.presets.erase(other.presets.begin());
        ASSERT_TRUE(other.write());
    }
    commitTyped(face, "Gone");
    EXPECT_EQ(face.presetPanel.notice, "\"clean\" is not in your presets");
    face.presetPanel.close();

    // Deleting another preset keeps the current name; deleting the current one empties it.
    saveAll(face, {"Lead"});
    Probe::currentPreset(*processor) = "Crunch";
    face.openPresetPanel(Kind::remove);
    EXPECT_EQ(face.presetPanel.editor, nullptr);
    EXPECT_TRUE(face.presetPanel.deleteButton.isVisible());
    EXPECT_FALSE(face.presetPanel.saveButton.isVisible());
    Probe::currentPreset(*processor) = "Lead";
    face.presetPanel.presetName = "Crunch";
    face.presetPanel.commit();
    EXPECT_EQ(namesInFile(), juce::StringArray("Lead"));
    EXPECT_EQ(processor->currentPresetName(), "Lead");
    face.openPresetPanel(Kind::remove);
    face.presetPanel.commit();
    EXPECT_FALSE(face.presetPanel.isVisible());
    EXPECT_TRUE(namesInFile().isEmpty());
    EXPECT_EQ(processor->currentPresetName(), "");
    face.timerCallback();
    EXPECT_EQ(face.presetBox.getNumItems(), 0);
    EXPECT_FALSE(face.prevPreset.isEnabled());
    EXPECT_NEAR(face.nextPreset.getAlpha(), 0.35f, 0.01f);
}

TEST_F(FacePresets, APresetsFileThatCannotBeWritten)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    saveAll(face, {"Clean", "Crunch"});
    ASSERT_GT(presetsFile.getSize(), 64);
    const auto before = presetsFile.loadFileAsString();
    const auto expectUnchanged = [&](const char* what)
    {
        EXPECT_TRUE(face.presetPanel.isVisible()) << what;
        EXPECT_EQ(presetsFile.loadFileAsString(), before) << what;
        EXPECT_EQ(boxItems(face), juce::StringArray("Clean", "Crunch")) << what;
        EXPECT_EQ(face.processor.userPresets().presets.size(), 2u) << what;
        EXPECT_EQ(processor->currentPresetName(), "Crunch") << what;
    };

    NoWrites noWrites;
    face.openPresetPanel(Kind::save);
    commitTyped(face, "Lead");
    EXPECT_EQ(face.presetPanel.notice, "The preset could not be saved");
    expectUnchanged("save");

    face.openPresetPanel(Kind::rename);
    commitTyped(face, "Renamed");
    EXPECT_EQ(face.presetPanel.notice, "The preset could not be renamed");
    expectUnchanged("rename");

    face.openPresetPanel(Kind::remove);
    face.presetPanel.commit();
    EXPECT_EQ(face.presetPanel.notice, "The preset could not be deleted");
    expectUnchanged("delete");

    face.presetPanel.close();
    face.presetMenuChosen(2); // save over
    EXPECT_EQ(face.presetPanel.kind, Kind::save);
    EXPECT_EQ(face.presetPanel.editor->getText(), "Crunch");
    EXPECT_EQ(face.presetPanel.notice, "The preset could not be saved");
    expectUnchanged("save over");
}

TEST_F(FacePresets, TheMenusItems)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    const juce::String dots = juce::String::charToString((juce::juce_wchar)0x2026);

    auto items = itemsOf(face.presetMenu());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].id, -1);
    EXPECT_EQ(items[0].text, "No presets yet");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].text, "Save as new preset" + dots);
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[2].text, "Save over preset");
    EXPECT_EQ(items[3].text, "Rename preset");
    EXPECT_EQ(items[4].text, "Delete preset");
    EXPECT_FALSE(items[2].enabled || items[3].enabled || items[4].enabled);

    saveAll(face, {"Clean", "Crunch"});
    items = itemsOf(face.presetMenu());
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].id, 101);
    EXPECT_FALSE(items[0].ticked);
    EXPECT_EQ(items[1].id, 102);
    EXPECT_TRUE(items[1].ticked);
    EXPECT_EQ(items[3].text, "Save over \"Crunch\"");
    EXPECT_EQ(items[4].text, "Rename \"Crunch\"" + dots);
    EXPECT_EQ(items[5].text, "Delete \"Crunch\"" + dots);
    EXPECT_TRUE(items[3].enabled && items[4].enabled && items[5].enabled);

    // Known but changed: nothing ticked, the box shows nothing, the actions still name it.
    processor->parameterTree().getParameter("bass")->setValueNotifyingHost(0.9f);
    items = itemsOf(face.presetMenu());
    EXPECT_FALSE(items[0].ticked || items[1].ticked);
    EXPECT_EQ(face.presetBox.getSelectedId(), 0);
    EXPECT_EQ(items[3].text, "Save over \"Crunch\"");

    // The answers: a preset applied, then the panels.
    face.presetMenuChosen(101);
    EXPECT_EQ(processor->currentPresetName(), "Clean");
    face.presetMenuChosen(4);
    EXPECT_EQ(face.presetPanel.kind, Kind::remove);
    EXPECT_EQ(face.presetPanel.presetName, "Clean");
    face.presetMenuChosen(999); // no such preset: nothing
    EXPECT_EQ(processor->currentPresetName(), "Clean");
}

TEST_F(FacePresets, StepsWrapAndTheSuggestionCountsOn)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    EXPECT_EQ(face.presetSuggestion(), "Plexi");
    saveAll(face, {"Plexi", "Plexi 2"});
    EXPECT_EQ(face.presetSuggestion(), "Plexi 3");

    PresetStore(presetsFile).file.deleteFile();
    saveAll(face, {"A", "B", "C"});
    Probe::currentPreset(*processor) = "B";
    face.stepPreset(+1);
    EXPECT_EQ(processor->currentPresetName(), "C");
    face.stepPreset(+1);
    EXPECT_EQ(processor->currentPresetName(), "A");
    face.stepPreset(-1);
    EXPECT_EQ(processor->currentPresetName(), "C");
    Probe::currentPreset(*processor) = "";
    face.stepPreset(-1);
    EXPECT_EQ(processor->currentPresetName(), "C");
    Probe::currentPreset(*processor) = "";
    face.stepPreset(+1);
    EXPECT_EQ(processor->currentPresetName(), "A");

    // The buttons step too.
    face.nextPreset.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(processor->currentPresetName(), "B");
}

TEST_F(FacePresets, ReturnCommitsAndEscapeCloses)
{
    juce::Component window;
    window.setSize(1280, 760);
    window.addToDesktop(0);
    window.setVisible(true);
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    window.addAndMakeVisible(face);

    int closes = 0;
    face.presetPanel.onClose = [&] { ++closes; };
    face.openPresetPanel(Kind::save);
    face.presetPanel.editor->setText("Clean", false);
    EXPECT_TRUE(face.presetPanel.editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(face.presetPanel.isVisible());
    EXPECT_EQ(namesInFile(), juce::StringArray("Clean"));
    EXPECT_EQ(closes, 1); // the face's own close after success runs onClose too

    face.openPresetPanel(Kind::rename);
    EXPECT_TRUE(face.presetPanel.editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(face.presetPanel.isVisible());
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(namesInFile(), juce::StringArray("Clean"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // the dropped field goes
    window.removeFromDesktop();
}

TEST_F(FacePresets, AMenuLivesAndDiesWithItsOwnFace)
{
    juce::Component window;
    window.setSize(1280, 760);
    window.addToDesktop(0);
    window.setVisible(true);
    auto faceA = std::make_unique<Face>(*processor, vantrelSkin());
    faceA->setSize(1280, 760);
    window.addAndMakeVisible(*faceA);
    auto faceB = std::make_unique<Face>(*processor, vantrelSkin());
    faceB->setSize(640, 380);

    const auto menusIn = [](juce::Component& face)
    {
        int n = 0;
        for (auto* child : face.getChildren())
            n += child->isCurrentlyModal(false) ? 1 : 0;
        return n;
    };
    // (Checked without running the loop: a menu in a program without the keyboard focus closes by itself.)
    auto& modal = *juce::ModalComponentManager::getInstance();
    faceA->showPresetMenu();
    ASSERT_EQ(menusIn(*faceA), 1) << "the menu is a child of its face";
    EXPECT_EQ(modal.getNumModalComponents(), 1);

    faceB.reset();
    EXPECT_EQ(menusIn(*faceA), 1) << "another face going leaves this face's menu open";
    EXPECT_EQ(modal.getNumModalComponents(), 1);

    faceA.reset();
    EXPECT_EQ(modal.getNumModalComponents(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100); // its answer (0) finds no face
    window.removeFromDesktop();
}

//======================================================================================================================
// Start-up rows

TEST_F(FacePresets, PresetHooks)
{
    {
        // The board's amp reads none of them.
        ScopedVariable save("TOLVANE_VANTREL_PRESET_SAVE", "Board");
        ScopedVariable tray("TOLVANE_VANTREL_TRAY", "");
        ScopedVariable panel("TOLVANE_VANTREL_PRESET_PANEL", "rename");
        auto board = std::make_unique<SlotProcessor>(VantrelProcessor::Edition::board);
        Face face(*board, vantrelSkin());
        for (int i = 0; i < 4; ++i)
            face.timerCallback();
        EXPECT_FALSE(presetsFile.existsAsFile());
        EXPECT_FALSE(face.libraryTray.isVisible());
        EXPECT_FALSE(face.presetPanel.isVisible());
    }
    {
        ScopedVariable save("TOLVANE_VANTREL_PRESET_SAVE", "");
        Face face(*processor, vantrelSkin());
        EXPECT_FALSE(presetsFile.existsAsFile());
    }
    {
        ScopedVariable save("TOLVANE_VANTREL_PRESET_SAVE", "a||b");
        Face face(*processor, vantrelSkin());
        EXPECT_EQ(namesInFile(), juce::StringArray("a", "Untitled", "b"));
        EXPECT_EQ(processor->currentPresetName(), "b");
    }
    {
        Probe::currentPreset(*processor) = "";
        ScopedVariable apply("TOLVANE_VANTREL_PRESET", "Untitled");
        Face face(*processor, vantrelSkin());
        EXPECT_EQ(processor->currentPresetName(), "Untitled");
    }
    for (const auto& [value, kind] : std::vector<std::pair<std::string, Kind>>{
             {"rename", Kind::rename}, {"delete", Kind::remove}, {"Rename", Kind::save}, {"", Kind::save}})
    {
        ScopedVariable panel("TOLVANE_VANTREL_PRESET_PANEL", value);
        Face face(*processor, vantrelSkin());
        face.setSize(1280, 760);
        face.timerCallback();
        EXPECT_FALSE(face.presetPanel.isVisible()) << value;
        face.timerCallback();
        EXPECT_TRUE(face.presetPanel.isVisible()) << value;
        EXPECT_EQ(face.presetPanel.kind, kind) << value;
    }
}

TEST_F(FacePresets, TrayHooks)
{
    {
        ScopedVariable search("TOLVANE_VANTREL_TRAY_SEARCH", "tweed");
        ScopedVariable view("TOLVANE_VANTREL_T3K_VIEW", "browse");
        Face face(*processor, vantrelSkin());
        EXPECT_FALSE(face.libraryTray.isVisible());
        EXPECT_EQ(face.libraryTray.searchText(), "");
        EXPECT_EQ(face.libraryTray.t3kPanel(), nullptr);
    }
    {
        ScopedVariable tray("TOLVANE_VANTREL_TRAY", "");
        ScopedVariable search("TOLVANE_VANTREL_TRAY_SEARCH", "tweed");
        ScopedVariable packs("TOLVANE_VANTREL_TRAY_OPEN_PACK", "Boutique||Vintage");
        Face face(*processor, vantrelSkin());
        EXPECT_TRUE(face.libraryTray.isVisible());
        EXPECT_EQ(face.libraryTray.currentSlot(), AmpA);
        EXPECT_EQ(face.libraryTray.searchText(), "tweed");
        EXPECT_EQ(face.libraryTray.searchEditor().getText(), "tweed");
        EXPECT_EQ(face.libraryTray.openPackNames().count(""), 1u);
        EXPECT_EQ(face.libraryTray.openPackNames().count("Vintage"), 1u);
    }
    {
        ScopedVariable tray("TOLVANE_VANTREL_TRAY", "cabb");
        ScopedVariable close("TOLVANE_VANTREL_TRAY_CLOSE", "1");
        Face face(*processor, vantrelSkin());
        EXPECT_EQ(face.libraryTray.currentSlot(), CabinetB);
        EXPECT_FALSE(face.libraryTray.isVisible());
    }
    {
        ScopedVariable tray("TOLVANE_VANTREL_TRAY", "amp");
        ScopedVariable view("TOLVANE_VANTREL_T3K_VIEW", "delete");
        ScopedVariable chip("TOLVANE_VANTREL_T3K_CHIP", "adjustable");
        ScopedVariable add("TOLVANE_VANTREL_T3K_ADD", "");
        ScopedVariable preview("TOLVANE_VANTREL_T3K_PREVIEW", "keep");
        ScopedVariable model("TOLVANE_VANTREL_T3K_MODEL", "52053, +, 52054");
        Face face(*processor, vantrelSkin());
        auto* panel = face.libraryTray.t3kPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->gearChip, "all");
        EXPECT_TRUE(panel->adjustable);
        EXPECT_TRUE(panel->addWhenLoaded);
        EXPECT_EQ(panel->hookMode, 2);
        EXPECT_EQ(panel->view, vantrel_ui::T3KPanel::deleteAccount);
        EXPECT_EQ(panel->selectedModelId, 52053);
        face.libraryTray.setSource(false); // the next tray opens on the library again
    }
}

//======================================================================================================================
// Pictures

TEST_F(FacePresets, NarrowPicturesOfThePanelAndTheTray)
{
    writeLibrary("Vintage/Tweed Deluxe.nam", kAmp);
    Probe::library(*processor) = Library(processor->modelLibrary().root, &readDescription);
    ScopedVariable save("TOLVANE_VANTREL_PRESET_SAVE", "Clean|Crunch");
    Face face(*processor, vantrelSkin());
    face.setSize(390, 844);
    const auto out = juce::File(tolvane::test::outputFolder("amp").string());
    juce::String why;

    face.openPresetPanel(Kind::rename);
    face.presetPanel.refuse("A preset is already called \"Clean\"");
    EXPECT_TRUE(tolvane::snapshot::write(face, out.getChildFile("presets_narrow_rename.png"), 2.0f, &why)) << why;
    face.openPresetPanel(Kind::remove);
    EXPECT_TRUE(tolvane::snapshot::write(face, out.getChildFile("presets_narrow_delete.png"), 2.0f, &why)) << why;
    face.presetPanel.close();

    face.libraryTray.open(AmpA);
    face.libraryTray.openPack("Vintage");
    face.libraryTray.rebuild();
    EXPECT_TRUE(tolvane::snapshot::write(face, out.getChildFile("tray_narrow.png"), 2.0f, &why)) << why;
}

} // namespace
