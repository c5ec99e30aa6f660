#include "pedal/face/PresetDialogs.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FaceSupport.h"
#include "tests/support/MouseEvents.h"

#include <string>

using namespace tolvane::test;
using tolvane::pedal::PresetBar;

namespace
{
/** The list's entries as shown, separators as "---" and headings as "#<text>". */
juce::StringArray listed(juce::ComboBox& box)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        out.add(item.isSeparator ? juce::String("---") : item.isSectionHeader ? "#" + item.text : item.text);
    }
    return out;
}

struct MenuItem
{
    juce::String text;
    bool enabled;
};

std::vector<MenuItem> menuItems(const PresetBar& bar)
{
    std::vector<MenuItem> out;
    auto menu = bar.createMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            out.push_back({it.getItem().text, it.getItem().isEnabled});
    return out;
}

/** The dialog's button texts, left to right. */
juce::StringArray buttons(juce::AlertWindow* dialog)
{
    juce::StringArray texts;
    std::vector<juce::Button*> found;
    for (auto* child : dialog->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
            found.push_back(b);
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
    for (auto* b : found)
        texts.add(b->getButtonText());
    return texts;
}

using tolvane::test::settle;

void answer(juce::AlertWindow* dialog, int key)
{
    ASSERT_NE(dialog, nullptr);
    static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(key));
    settle();
}
} // namespace

TEST_F(FaceTest, TheListEndsWithManualAndTheMenuFollowsTheUserPresets)
{
    auto& f = open();
    auto items = listed(f.presetBox);
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[0], "#Factory");
    EXPECT_EQ(items[items.size() - 3], "Wall");
    EXPECT_EQ(items[items.size() - 2], "---");
    EXPECT_EQ(items[items.size() - 1], "- Manual -");
    EXPECT_FALSE(items.contains("#User"));

    auto menu = menuItems(f.bar);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].text, juce::String::fromUTF8("Save as new preset\xe2\x80\xa6"));
    EXPECT_TRUE(menu[0].enabled);
    EXPECT_EQ(menu[1].text, "Overwrite user preset");
    EXPECT_EQ(menu[2].text, "Delete user preset");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_FALSE(menu[i].enabled);

    f.bar.saveUserPreset("Mine");
    items = listed(f.presetBox);
    EXPECT_TRUE(items.contains("#User"));
    EXPECT_EQ(items[items.size() - 3], "Mine");
    EXPECT_EQ(f.presetBox.getSelectedId(), 101);
    menu = menuItems(f.bar);
    EXPECT_EQ(menu[1].text, "Overwrite \"Mine\"");
    EXPECT_EQ(menu[2].text, juce::String::fromUTF8("Delete \"Mine\"\xe2\x80\xa6"));
    for (const auto& m : menu)
        EXPECT_TRUE(m.enabled);
}

TEST_F(FaceTest, StepsWrapAtBothEnds)
{
    auto& f = open();
    f.bar.markManual();
    f.nextButton.triggerClick();
    settle();
    EXPECT_EQ(f.presetBox.getSelectedId(), 2);
    EXPECT_FLOAT_EQ(param("drive"), 0.5f); // "Crunch" applied

    f.bar.markManual();
    f.bar.stepPreset(-1);
    EXPECT_EQ(f.presetBox.getSelectedId(), 14);
    f.bar.stepPreset(1);
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);
    f.bar.stepPreset(-1);
    EXPECT_EQ(f.presetBox.getSelectedId(), 14);

    f.bar.saveUserPreset("U");
    f.presetBox.setSelectedId(1, juce::dontSendNotification);
    f.bar.stepPreset(-1);
    EXPECT_EQ(f.presetBox.getSelectedId(), 101);
    f.bar.stepPreset(1);
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);
}

TEST_F(FaceTest, MatchingAllowsTheToleranceAndNoMore)
{
    auto& f = open();
    auto row = tolvane::pedal::factoryPresets(pedal.programTable(), f.presets.config())[2];
    auto near = row;
    for (const auto& [delta, expected] : {std::pair{0.0019, true}, std::pair{0.0021, false}, std::pair{-0.0019, true}})
    {
        near.values[3] = row.values[3] + delta;
        EXPECT_EQ(f.bar.matches(row, near), expected) << delta;
    }
    near = row;
    near.values[10] += 1; // another cabinet
    EXPECT_FALSE(f.bar.matches(row, near));

    // Through the parameters and a face opened on them.
    face.reset();
    for (const auto& c : {std::pair{0.001f, 3}, std::pair{0.003f, 9000}})
    {
        pedal.programTable().write(2, pedal.apvts);
        pedal.apvts.getParameter("high")->setValueNotifyingHost(0.52f + c.first);
        EXPECT_EQ(open().presetBox.getSelectedId(), c.second) << c.first;
    }
}

TEST_F(FaceTest, AVanishedUserPositionAppliesNothing)
{
    auto& f = open();
    f.bar.saveUserPreset("Gone");
    EXPECT_EQ(f.presetBox.getSelectedId(), 101);
    f.presets.clear(); // behind the bar's back: the list still shows the item
    f.bar.markManual();
    pedal.apvts.getParameter("drive")->setValueNotifyingHost(0.9f);
    f.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(param("drive"), 0.9f);
}

TEST_F(FaceTest, DialogsTellTheirTextsAndAnswerToReturnAndEscape)
{
    auto& f = open();
    f.bar.showSaveDialog();
    auto* save = f.bar.openDialog.getComponent();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->getName(), "Save preset");
    EXPECT_EQ(save->getTextEditorContents("name"), "My preset");
    EXPECT_EQ(buttons(save), (juce::StringArray{"Save", "Cancel"}));
    writePng(f.bar.openDialog->createComponentSnapshot(save->getLocalBounds(), true, 2.0f), "dialog-save@2x.png");
    save->getTextEditor("name")->setText("   ");
    answer(save, juce::KeyPress::returnKey);
    EXPECT_EQ(f.presets.size(), 1);
    EXPECT_EQ(f.presets.presets()[0].name, "Untitled");

    f.bar.showSaveDialog();
    answer(f.bar.openDialog.getComponent(), juce::KeyPress::escapeKey);
    EXPECT_EQ(f.presets.size(), 1);

    f.bar.confirmDelete(0);
    auto* del = f.bar.openDialog.getComponent();
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->getName(), "Delete \"Untitled\"?");
    EXPECT_EQ(buttons(del), (juce::StringArray{"Delete", "Cancel"}));
    writePng(del->createComponentSnapshot(del->getLocalBounds(), true, 2.0f), "dialog-delete@2x.png");
    answer(del, juce::KeyPress::escapeKey);
    EXPECT_EQ(f.presets.size(), 1);

    f.bar.confirmDeleteAll();
    auto* all = f.bar.openDialog.getComponent();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getName(), "Delete all user presets?");
    EXPECT_EQ(buttons(all), (juce::StringArray{"Delete all", "Cancel"}));
    writePng(all->createComponentSnapshot(all->getLocalBounds(), true, 2.0f), "dialog-delete-all@2x.png");
    answer(all, juce::KeyPress::returnKey);
    EXPECT_EQ(f.presets.size(), 0);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    EXPECT_EQ(tolvane::pedal::PresetDialogs::deleteAllMessage(1),
              "1 preset will be removed from your User list. Factory presets are not affected.");
    EXPECT_EQ(tolvane::pedal::PresetDialogs::deleteAllMessage(2),
              "2 presets will be removed from your User list. Factory presets are not affected.");
}

TEST_F(FaceTest, AnAnswerAfterTheFaceClosedIsDropped)
{
    auto& f = open();
    f.bar.showSaveDialog();
    juce::Component::SafePointer<juce::AlertWindow> dialog(f.bar.openDialog.getComponent());
    face.reset();
    ASSERT_NE(dialog, nullptr);
    answer(dialog.getComponent(), juce::KeyPress::returnKey);
    EXPECT_FALSE(presets.folder().getChildFile("UserPresets.xml").exists());
}

TEST_F(FaceTest, SaveAsNewAsksBeforeReplacingAndDeleteTakesOnlyThePick)
{
    auto& f = open();
    f.bar.saveUserPreset("Twin");
    pedal.apvts.getParameter("drive")->setValueNotifyingHost(0.11f);
    f.bar.saveAsNew("Twin");
    auto* replace = f.bar.openDialog.getComponent();
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->getName(), "Replace \"Twin\"?");
    answer(replace, juce::KeyPress::escapeKey);
    EXPECT_NE((float)f.presets.presets()[0].values[0], 0.11f);
    f.bar.saveAsNew("Twin");
    answer(f.bar.openDialog.getComponent(), juce::KeyPress::returnKey);
    ASSERT_EQ(f.presets.size(), 1);
    EXPECT_FLOAT_EQ((float)f.presets.presets()[0].values[0], 0.11f);

    // "Overwrite" (menu item 2) still doesn't ask.
    pedal.apvts.getParameter("drive")->setValueNotifyingHost(0.22f);
    f.bar.menuItemChosen(2, 0);
    EXPECT_EQ(f.bar.openDialog.getComponent(), nullptr);
    EXPECT_FLOAT_EQ((float)f.presets.presets()[0].values[0], 0.22f);

    // Two of one name (from the file): deleting the second keeps the first.
    const auto file = f.presets.file();
    file.replaceWithText(file.loadFileAsString().replace("</SodrinUserPresets>",
                                                         "<preset name=\"Twin\" drive=\"0.7\"/></SodrinUserPresets>"));
    f.presets.reload();
    f.bar.rebuildPresetMenu();
    ASSERT_EQ(f.presets.size(), 2);
    f.presetBox.setSelectedId(102, juce::dontSendNotification);
    f.bar.menuItemChosen(3, f.bar.selectedUserPosition());
    answer(f.bar.openDialog.getComponent(), juce::KeyPress::returnKey);
    ASSERT_EQ(f.presets.size(), 1);
    EXPECT_FLOAT_EQ((float)f.presets.presets()[0].values[0], 0.22f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(FaceTest, AFailedWriteIsToldOnceAndTheListShowsTheFile)
{
    auto& f = open();
    f.bar.saveUserPreset("Kept");
    int alerts = 0;
    juce::File told;
    f.bar.onWriteFailure = [&](const juce::File& file)
    {
        ++alerts;
        told = file;
    };
    // The file becomes a folder: nothing can be written there (not even by root), and nothing is stored.
    const auto file = f.presets.file();
    file.deleteFile();
    file.getChildFile("inside").create();
    f.bar.saveUserPreset("Lost");
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(told, file);
    EXPECT_EQ(f.presets.size(), 0);
    EXPECT_FALSE(listed(f.presetBox).contains("Lost"));
    EXPECT_FALSE(listed(f.presetBox).contains("Kept"));
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
}

namespace
{
TEST_F(FaceTest, TheOlderPedalsBarNumbersStepsAndMatchesItsOwnWay)
{
    using Policy = tolvane::pedal::PresetBarPolicy;
    auto& f = openWith(
        [](Policy rules)
        {
            rules = tolvane::pedal::olderPedalsBar(rules);
            rules.headings = false;
            rules.steps = Policy::Steps::factoryFromSelection;
            rules.rematchOnChange = true;
            rules.saveReplaces = true;
            return rules;
        });
    const int n = pedal.programTable().size();
    ASSERT_EQ(n, 14);

    // The factory names alone: no headings, no manual entry; nothing selected reads "Manual".
    auto names = listed(f.presetBox);
    EXPECT_EQ(names.size(), n);
    EXPECT_FALSE(names.contains("- Manual -"));
    EXPECT_EQ(f.presetBox.getTextWhenNothingSelected(), "Manual");
    EXPECT_EQ(f.bar.manualId(), 0);

    // A user preset is id 100 and continues the numbering.
    f.bar.saveUserPreset("Mine");
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kLegacyUserBase);
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "15");
    names = listed(f.presetBox);
    EXPECT_EQ(names[names.size() - 1], "Mine");
    EXPECT_EQ(names[names.size() - 2], "---");

    // Steps: from a factory pick, wrapping; from a user preset or "Manual", from the current program. A user
    // preset is never a step.
    struct Step
    {
        int from, delta, currentProgram, lands;
    };
    for (const Step& c : {Step{2, 1, 0, 3}, Step{1, -1, 0, 14}, Step{14, 1, 0, 1}, Step{0, 1, 3, 5}, Step{0, -1, 0, 14},
                          Step{100, 1, 13, 1}, Step{100, -1, 2, 2}})
    {
        pedal.setCurrentProgram(c.currentProgram);
        f.presetBox.setSelectedId(c.from, juce::dontSendNotification);
        f.bar.stepPreset(c.delta);
        EXPECT_EQ(f.presetBox.getSelectedId(), c.lands) << c.from << " " << c.delta;
    }

    // A drag keeps the selection (the values re-match it); a typed value clears it.
    pedal.programTable().write(3, pedal.apvts);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 4);
    auto& knob = f.knobs[0];
    knob.mouseDown(mouseAt(knob, {30.0f, 30.0f}));
    knob.mouseUp(mouseAt(knob, {30.0f, 30.0f}));
    EXPECT_EQ(f.presetBox.getSelectedId(), 4);
    ASSERT_NE(knob.onTyped, nullptr);
    knob.onTyped();
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
    // The values still hold row 3: a change of any parameter finds it again; moved off it, "Manual".
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 0); // nothing moved since the last sweep
    knob.setValue(knob.getValue() + 0.001 * (knob.getMaximum() - knob.getMinimum()), juce::sendNotificationSync);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 4);
    knob.setValue(knob.getValue() + 0.05 * (knob.getMaximum() - knob.getMinimum()), juce::sendNotificationSync);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);

    // The save dialog: a blank name saves nothing; a name stores at once, over one of the same name.
    f.bar.showSaveDialog();
    auto* dialog = f.bar.openDialog.getComponent();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Save preset");
    EXPECT_EQ(dialog->getTextEditorContents("name"), "My Preset");
    dialog->getTextEditor("name")->setText("   ");
    answer(dialog, juce::KeyPress::returnKey);
    EXPECT_EQ(f.presets.size(), 1);
    f.bar.showSaveDialog();
    dialog = f.bar.openDialog.getComponent();
    ASSERT_NE(dialog, nullptr);
    dialog->getTextEditor("name")->setText("Mine");
    answer(dialog, juce::KeyPress::returnKey);
    EXPECT_EQ(f.presets.size(), 1);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kLegacyUserBase);

    // A delete selects nothing.
    f.bar.deleteUserPreset(0, "Mine");
    EXPECT_EQ(f.presets.size(), 0);
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
}
} // namespace

TEST_F(FaceTest, AListPastTheManualIdStepsOverItAndEveryPresetLoads)
{
    // 9,600 presets: from the 8,900th on the plain numbering would reach the manual id.
    constexpr int kCount = 9600;
    std::string body = "<SodrinUserPresets>";
    for (int i = 0; i < kCount; ++i)
        body += "<preset name=\"P" + std::to_string(i + 1) + "\" drive=\"" + std::to_string((i / 100) / 100.0) +
                "\" low=\"" + std::to_string((i % 100) / 100.0) + "\"/>";
    body += "</SodrinUserPresets>";
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(presets.folder().getChildFile("UserPresets.xml").replaceWithText(juce::String(body)));

    auto& f = open();
    ASSERT_EQ(f.presets.size(), kCount);
    const auto items = listed(f.presetBox);
    EXPECT_EQ(items.size(), 1 + 14 + 2 + kCount + 2);
    EXPECT_EQ(items[items.size() - 1], "- Manual -");
    EXPECT_EQ(items.indexOf("- Manual -"), items.size() - 1) << "one manual item";

    struct Case
    {
        int preset; // counted from 1
        int id;
    };
    for (const auto& c : {Case{1, 101}, Case{8899, 8999}, Case{8900, 9001}, Case{9500, 9601}, Case{kCount, 9701}})
    {
        SCOPED_TRACE(c.preset);
        f.bar.markManual();
        f.presetBox.setSelectedId(c.id, juce::sendNotificationSync);
        EXPECT_EQ(f.presetBox.getText(), "P" + juce::String(c.preset));
        EXPECT_EQ(f.bar.selectedUserPosition(), c.preset - 1);
        const auto i = c.preset - 1;
        EXPECT_NEAR(param("drive"), (i / 100) / 100.0f, 1e-6f);
        EXPECT_NEAR(param("low"), (i % 100) / 100.0f, 1e-6f);
        EXPECT_EQ(f.bar.matchingId(), c.id);
        EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), juce::String(14 + c.preset));
    }

    // Stepping crosses the gap both ways; the manual id still shows "- Manual -".
    f.presetBox.setSelectedId(8999, juce::dontSendNotification);
    f.bar.stepPreset(1);
    EXPECT_EQ(f.presetBox.getSelectedId(), 9001);
    f.bar.stepPreset(-1);
    EXPECT_EQ(f.presetBox.getSelectedId(), 8999);
    f.bar.markManual();
    EXPECT_EQ(f.presetBox.getText(), "- Manual -");
    EXPECT_EQ(f.bar.selectedUserPosition(), -1);
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "--");
}
