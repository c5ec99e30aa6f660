// The face following the processor and acting on it: the tick (repaints, ripple, hooks), refresh of the plates,
// the type-in box, typing into knobs and faders, plate stepping and the start-up hooks.
#include "amp/processor/Choose.h"
#include "amp/ui/Face.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cstring>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;
using vantrel_ui::Face;
using vantrel_ui::Skin;

Skin vantrelSkin(bool secondRig = true)
{
    return {vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, secondRig};
}

float plainValue(VantrelProcessor& p, const char* id)
{
    auto* parameter = p.parameterTree().getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

class FaceActions : public SlotTest
{
protected:
    ScopedVariable noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    /** Three captures and two cabinets in the library, amp A and cabinet A loaded from it. */
    void loadRig()
    {
        writeLibrary("A Plexi.nam", kAmp);
        writeLibrary("B Tweed.nam", kAmp);
        writeLibrary("C Recto.nam", kAmp);
        writeLibrary("Greenback.wav", kCab);
        writeLibrary("V30.wav", kCab);
        ASSERT_TRUE(choose(*processor, AmpA, "A Plexi.nam"));
        ASSERT_TRUE(choose(*processor, CabinetA, "Greenback.wav"));
    }
};

//======================================================================================================================
// Tick

TEST_F(FaceActions, AnIdleFaceRepaintsNothing)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.timerCallback(); // the first tick always counts a change
    EXPECT_EQ(face.tickRepaints, 1);
    face.tickRepaints = 0;
    for (int i = 0; i < 10; ++i)
        face.timerCallback();
    EXPECT_EQ(face.tickRepaints, 0);
    EXPECT_EQ(face.tickRippleRepaints, 0);

    // A parameter change repaints the face once; a state change refreshes the plates.
    setParameter(*processor, "bass", 0.7f);
    face.timerCallback();
    face.timerCallback();
    EXPECT_EQ(face.tickRepaints, 1);
    const int counter = face.state.counter;
    ++Probe::stateCounter(*processor);
    face.timerCallback();
    EXPECT_EQ(face.state.counter, counter + 1);
}

TEST_F(FaceActions, RingsOnsetsEchoesAndTheNinth)
{
    loadRig();
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    ASSERT_TRUE(face.state.ampLoaded);
    face.rippleStill = false;

    // A loud onset takes ring 0 (all finished), its echo two ticks later the next finished one, weaker.
    Probe::outputPeak(*processor) = 1.0f;
    face.stepMotion();
    EXPECT_FLOAT_EQ(face.rings[0].age, 1.0f / 48.0f);
    EXPECT_FLOAT_EQ(face.rings[0].strength, 1.0f);
    EXPECT_EQ(face.echoCountdown, 2);
    face.stepMotion(); // steady: no new ring
    EXPECT_EQ(face.echoCountdown, 1);
    EXPECT_EQ(face.rings[1].age, 2.0f);
    face.stepMotion();
    EXPECT_FLOAT_EQ(face.rings[1].age, 1.0f / 48.0f);
    EXPECT_FLOAT_EQ(face.rings[1].strength, 0.62f);
    EXPECT_EQ(face.echoCountdown, -1);

    // A quiet rise (below 0.1, about -37.8 dBFS) makes nothing; neither does a rise of only 0.05.
    for (auto& ring : face.rings)
        ring = {2.0f, 0.0f};
    face.lastLevel = 0.0f;
    Probe::outputPeak(*processor) = juce::Decibels::decibelsToGain(-38.5f);
    face.stepMotion();
    face.lastLevel = 0.5f;
    Probe::outputPeak(*processor) = juce::Decibels::decibelsToGain(-42.0f + 42.0f * 0.55f);
    face.stepMotion();
    for (const auto& ring : face.rings)
        EXPECT_EQ(ring.age, 2.0f);

    // Nine onsets: the ninth reuses the oldest ring, ring 0.
    Probe::outputPeak(*processor) = 1.0f;
    for (int i = 0; i < 9; ++i)
    {
        face.lastLevel = 0.0f;
        face.stepMotion();
    }
    EXPECT_FLOAT_EQ(face.rings[0].age, 1.0f / 48.0f);
    EXPECT_FLOAT_EQ(face.rings[1].age, 8.0f / 48.0f);

    // Rings move: the tick repaints the ripple's box only, inside the face.
    face.timerCallback();
    face.tickRepaints = face.tickRippleRepaints = 0;
    Probe::outputPeak(*processor) = 0.0f;
    face.timerCallback();
    EXPECT_EQ(face.tickRepaints, 0);
    EXPECT_EQ(face.tickRippleRepaints, 1);
    const auto box = face.rippleRepaintArea();
    EXPECT_TRUE(face.getLocalBounds().contains(box));
    EXPECT_GT(box.getWidth(), box.getHeight());

    // Frozen: no new rings.
    for (auto& ring : face.rings)
        ring = {2.0f, 0.0f};
    face.rippleStill = true;
    face.lastLevel = 0.0f;
    Probe::outputPeak(*processor) = 1.0f;
    face.stepMotion();
    EXPECT_EQ(face.rings[0].age, 2.0f);
}

TEST_F(FaceActions, SnapshotTicksAndTheSwitchesHook)
{
    const auto folder = juce::File(tolvane::test::temporaryFolder().string());
    for (const auto& [ticks, expected] : {std::pair{"2", 3}, std::pair{"10", 10}})
    {
        ScopedVariable dir("TOLVANE_SNAPSHOT_DIR", folder.getFullPathName().toStdString());
        ScopedVariable count("TOLVANE_SNAPSHOT_TICKS", ticks);
        ScopedVariable scale("TOLVANE_SNAPSHOT_SCALE", "0.25");
        Face face(*processor, vantrelSkin());
        int tick = 0, quitAt = 0;
        face.quit = [&](int) { quitAt = tick; };
        for (tick = 1; tick <= 12; ++tick)
            face.timerCallback();
        EXPECT_EQ(quitAt, expected) << ticks;
        EXPECT_EQ(face.hookTicks, expected);
    }

    setParameter(*processor, "ampon", 0.0f);
    setParameter(*processor, "cabon", 1.0f);
    ScopedVariable switches("TOLVANE_VANTREL_SWITCHES", "cabon=0, ampon =1,,nothing=1");
    Face face(*processor, vantrelSkin());
    face.timerCallback();
    EXPECT_EQ(plainValue(*processor, "cabon"), 0.0f);
    EXPECT_EQ(plainValue(*processor, "ampon"), 1.0f);
}

TEST_F(FaceActions, KnobTicksReadTheLibraryStateAtMostOnce)
{
    loadRig();
    Face face(*processor, vantrelSkin());
    face.timerCallback();
    const int reads = face.sourceReads, scans = face.stepScans;
    for (int i = 0; i < 30; ++i)
    {
        setParameter(*processor, "bass", 0.01f * (float)i);
        ++Probe::stateCounter(*processor); // what a knob turn does to the counter
        face.timerCallback();
    }
    EXPECT_LE(face.sourceReads - reads, 1);
    EXPECT_EQ(face.stepScans, scans);

    // A change of the library state or of the folder is seen.
    processor->modelLibrary().setFavorite("A Plexi.nam", true);
    face.refresh();
    EXPECT_GT(face.sourceReads, reads);
    juce::Thread::sleep(5);
    writeLibrary("D Bassman.nam", kAmp);
    face.refresh();
    EXPECT_GT(face.stepScans, scans);
}

//======================================================================================================================
// Refresh

TEST_F(FaceActions, PlateTextsPerRigMode)
{
    Face face(*processor, vantrelSkin());
    EXPECT_EQ(face.plates[AmpA].hint, "Click to load");
    EXPECT_EQ(face.plates[AmpB].hint, "Click to load");
    EXPECT_EQ(face.plates[CabinetB].hint, "Follows yours");
    EXPECT_EQ(face.plates[CabinetA].emptyText, "no cabinet");
    EXPECT_EQ(face.plates[AmpB].emptyText, "no capture");
    EXPECT_EQ(face.plates[CabinetB].emptyText, "same as you");
    EXPECT_FALSE(face.plates[AmpA].steppable);

    loadRig();
    face.refresh();
    EXPECT_EQ(face.plates[AmpB].hint, "Follows yours, or load its own");
    EXPECT_EQ(face.plates[AmpB].emptyText, "same as you");
    EXPECT_EQ(face.plates[AmpA].title, face.state.ampName);
    EXPECT_TRUE(face.plates[AmpA].switchable);
    EXPECT_FALSE(face.plates[AmpB].switchable);
    EXPECT_TRUE(face.plates[AmpA].steppable);
    EXPECT_FALSE(face.plates[CabinetB].steppable) << "rig B has no amp of its own";

    ASSERT_TRUE(choose(*processor, AmpB, "B Tweed.nam"));
    face.refresh();
    EXPECT_EQ(face.plates[AmpB].hint, "Click to load");
    EXPECT_EQ(face.plates[CabinetB].hint, "Click to load");
    EXPECT_EQ(face.plates[CabinetB].emptyText, "no cabinet");
    EXPECT_TRUE(face.plates[AmpB].switchable);
    EXPECT_TRUE(face.plates[CabinetB].steppable);

    // A refused load shows its sentence on its own plate only.
    writeLibrary("Broken.nam", "kind=broken\n");
    EXPECT_FALSE(processor->loadNamed("Broken.nam", AmpB));
    face.refresh();
    EXPECT_FALSE(face.plates[AmpB].refusal.isEmpty());
    EXPECT_TRUE(face.plates[AmpA].refusal.isEmpty());

    // Without the second rig rig B's plates keep their texts and never step.
    Face plain(*processor, vantrelSkin(false));
    EXPECT_TRUE(plain.plates[AmpB].title.isEmpty());
    EXPECT_FALSE(plain.plates[AmpB].steppable);
    EXPECT_TRUE(plain.plates[AmpA].steppable);
}

TEST_F(FaceActions, CreatorAndPictureFromASourceAndFromAPreview)
{
    loadRig();
    Library::Source source;
    source.service = "tone3000";
    source.toneId = 77;
    source.creator = "handle";
    source.creatorName = "Jo Player";
    processor->modelLibrary().setSource("A Plexi.nam", source);
    const char jpeg[] = "\xff\xd8\xff not really";
    ASSERT_TRUE(processor->modelLibrary().setPicture(77, jpeg, sizeof(jpeg)));

    Face face(*processor, vantrelSkin());
    EXPECT_EQ(face.plates[AmpA].creator, "Jo Player");
    EXPECT_EQ(face.pictureFor(AmpA, "A Plexi.nam").getFullPathName(),
              juce::String(processor->modelLibrary().picturePath(77).string()));
    EXPECT_TRUE(face.plates[CabinetA].creator.isEmpty());

    source.creatorName.clear();
    source.service = "elsewhere";
    processor->modelLibrary().setSource("Greenback.wav", source);
    source.service = "tone3000";
    processor->modelLibrary().setSource("A Plexi.nam", source);
    face.refresh();
    EXPECT_EQ(face.plates[AmpA].creator, "handle");
    EXPECT_TRUE(face.plates[CabinetA].creator.isEmpty()) << "another service has no creator";
    std::filesystem::remove(processor->modelLibrary().picturePath(77));
    EXPECT_EQ(face.pictureFor(AmpA, "A Plexi.nam"), juce::File()) << "the picture is checked each time";

    Probe::preview(*processor)[CabinetA].path = "/tmp/preview/cab.wav";
    Probe::preview(*processor)[CabinetA].source.creatorName = "Preview Maker";
    Probe::preview(*processor)[CabinetA].picture = "/tmp/preview/tone.jpg";
    ++Probe::stateCounter(*processor);
    face.timerCallback();
    EXPECT_TRUE(face.state.previewing[CabinetA]);
    EXPECT_EQ(face.plates[CabinetA].creator, "Preview Maker");
    EXPECT_EQ(face.pictureFor(CabinetA, {}).getFullPathName(), "/tmp/preview/tone.jpg");
    Probe::preview(*processor)[CabinetA] = {};
}

//======================================================================================================================
// Type-in box

TEST_F(FaceActions, TheTypeInBox)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    auto& knob = face.knobs[0];

    struct Case
    {
        juce::Rectangle<float> area;
        juce::Rectangle<int> bounds;
        float font;
    };
    for (const auto& c :
         {Case{{200, 300, 100, 11}, {200, 296, 100, 20}, 6.82f}, Case{{200, 300, 40, 24}, {192, 300, 56, 24}, 13.0f}})
    {
        face.openTypeIn(knob, c.area, "1", nullptr, nullptr);
        ASSERT_NE(face.typeIn, nullptr);
        EXPECT_EQ(face.typeIn->getBounds(), c.bounds);
        EXPECT_FLOAT_EQ(face.typeIn->getFont().getHeight(), vantrel_ui::bk::sans(c.font, false).getHeight());
        EXPECT_EQ(face.typeIn->getName(), "typein");
        EXPECT_EQ(face.typeIn->getParentComponent(), &face);
    }
    face.closeTypeIn(false);
    EXPECT_EQ(face.typeIn, nullptr);
    face.closeTypeIn(true); // nothing open: nothing happens

    const auto parse = [](const juce::String& text, bool& ok) { return vantrel_ui::bk::typedNumber(text, ok) / 10.0; };
    int done = 0;
    const auto type = [&](const juce::String& text)
    {
        face.openTypeIn(knob, {100, 100, 92, 20}, "0", parse, [&] { ++done; });
        face.typeIn->setText(text);
    };
    knob.setValue(0.5);

    type("3"); // Return commits
    face.typeIn->onReturnKey();
    EXPECT_NEAR(knob.getValue(), 0.3, 1e-6);
    type("7"); // Escape cancels
    face.typeIn->onEscapeKey();
    EXPECT_NEAR(knob.getValue(), 0.3, 1e-6);
    type("8"); // losing the focus commits
    face.typeIn->onFocusLost();
    EXPECT_NEAR(knob.getValue(), 0.8, 1e-6);
    type("loud"); // letters keep the value
    face.typeIn->onReturnKey();
    EXPECT_NEAR(knob.getValue(), 0.8, 1e-6);
    type("inf");
    face.typeIn->onReturnKey();
    EXPECT_NEAR(knob.getValue(), 0.8, 1e-6);
    EXPECT_EQ(done, 5);

    type("2"); // a second box cancels the first
    face.openTypeIn(knob, {100, 100, 92, 20}, "0", parse, nullptr);
    EXPECT_EQ(done, 6);
    EXPECT_NEAR(knob.getValue(), 0.8, 1e-6);
    face.closeTypeIn(false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

TEST_F(FaceActions, TypingIntoKnobsAndFaders)
{
    loadRig(); // the knobs are live with an amp, "spread" with a second amp
    setParameter(*processor, "second", 1.0f);
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    const auto commit = [&](const juce::String& text)
    {
        ASSERT_NE(face.typeIn, nullptr);
        face.typeIn->setText(text);
        face.closeTypeIn(true);
    };

    face.knobs[0].onDoubleClick();
    ASSERT_NE(face.typeIn, nullptr);
    EXPECT_EQ(face.typeIn->getText(), face.knobValueText(0));
    commit("-3");
    EXPECT_FLOAT_EQ(processor->parameterTree().getParameter("input")->getValue(), 0.375f);
    face.knobs[1].onDoubleClick(); // spread, in percent
    commit("40");
    EXPECT_NEAR(face.knobs[1].getValue(), 0.4, 1e-6);

    Face plain(*processor, vantrelSkin(false));
    plain.knobs[2].onDoubleClick();
    ASSERT_NE(plain.typeIn, nullptr);
    plain.typeIn->setText("150");
    plain.closeTypeIn(true);
    EXPECT_FLOAT_EQ(processor->parameterTree().getParameter("mix")->getValue(), 1.0f);

    face.knobs[2].setEnabled(false);
    face.knobs[2].onDoubleClick();
    EXPECT_EQ(face.typeIn, nullptr) << "a disabled knob opens nothing";

    auto& fader = face.toneFaders[1];
    fader.setValue(-3.5);
    fader.onDoubleClick(fader);
    ASSERT_NE(face.typeIn, nullptr);
    EXPECT_EQ(face.typeIn->getText(), "-3.5");
    EXPECT_TRUE(fader.typing);
    EXPECT_EQ(face.typeIn->getY(), fader.getY());
    face.typeIn->setText("20");
    face.closeTypeIn(true);
    EXPECT_FALSE(fader.typing);
    EXPECT_FLOAT_EQ(plainValue(*processor, "mid"), 12.0f);

    // A face that goes with its box open writes nothing into the dying controls.
    {
        Face gone(*processor, vantrelSkin());
        gone.toneFaders[0].onDoubleClick(gone.toneFaders[0]);
        gone.typeIn->setText("5");
    }
    EXPECT_FLOAT_EQ(plainValue(*processor, "bass"), 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

//======================================================================================================================
// Plate stepping and the second foot

/** Rows as the tray shows them: name, pack, star and last load. */
std::vector<std::string> shownRows(const vantrel_ui::LibraryTray& tray)
{
    std::vector<std::string> out;
    for (const auto& item : tray.rowItems())
        out.push_back(item.kind != vantrel_ui::LibraryTray::Item::model
                          ? "[" + item.pack.toStdString() + "]"
                          : item.entry.name + "|" + item.entry.pack + (item.entry.favorite ? "|*" : "|") +
                                (item.entry.lastLoadedAt > 0 ? "|loaded" : "|"));
    return out;
}

TEST_F(FaceActions, AChoiceInTheTrayReadsTheLibraryOnce)
{
    loadRig();
    ASSERT_TRUE(processor->modelLibrary().writeState(
        {{"B Tweed.nam", {{"pack", "Vintage"}, {"favorite", true}}},
         {"V30.wav", {{"source", {{"service", "tone3000"}, {"toneId", 7}, {"creator", "ann"}}}}}}));
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.refresh();
    auto& tray = face.libraryTray;
    const auto& reads = processor->modelLibrary().reads();

    struct Case
    {
        Slot slot;
        const char* name;
    };
    for (const auto& [slot, name] : {Case{AmpA, "B Tweed.nam"}, Case{CabinetA, "V30.wav"}, Case{AmpB, "C Recto.nam"}})
    {
        SCOPED_TRACE(name);
        face.plates[(size_t)slot].onClick();
        tray.openPack("Vintage");
        tray.rebuild();
        vantrel_ui::LibraryTray::Row* row = nullptr;
        for (int i = 0; i < (int)tray.rowItems().size() && row == nullptr; ++i)
            if (tray.rowItems()[(size_t)i].entry.name == name)
                row = dynamic_cast<vantrel_ui::LibraryTray::Row*>(tray.listBox().getComponentForRowNumber(i));
        ASSERT_NE(row, nullptr);

        const int scans = reads.folderScans, sidecars = reads.sidecarReads, states = reads.stateReads;
        const auto middle = row->getLocalBounds().getCentre().toFloat();
        row->mouseUp(tolvane::test::mouseAt(*row, middle, {}));
        EXPECT_EQ(processor->slotNames()[slot], name);
        EXPECT_EQ(reads.folderScans - scans, 1);
        EXPECT_EQ(reads.sidecarReads - sidecars, 5) << "each of the five sidecars once";
        EXPECT_EQ(reads.stateReads - states, 1);

        // What the tray and the plates show is what a fresh look at the library gives.
        const auto shown = shownRows(tray);
        const auto plates = face.plates[(size_t)slot].steppable;
        const auto creator = face.plates[CabinetA].creator;
        tray.reload();
        tray.rebuild();
        EXPECT_EQ(shownRows(tray), shown);
        Face fresh(*processor, vantrelSkin());
        fresh.refresh();
        EXPECT_EQ(fresh.plates[(size_t)slot].steppable, plates);
        EXPECT_EQ(fresh.plates[CabinetA].creator, creator);
    }
    EXPECT_EQ(face.plates[CabinetA].creator, "ann");
}

TEST_F(FaceActions, OpeningTheTrayReadsTheLibraryOnceOnEitherSide)
{
    loadRig();
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.refresh();
    auto& tray = face.libraryTray;
    const auto& reads = processor->modelLibrary().reads();
    const bool side = vantrel_ui::LibraryTray::lastSideWasT3k();
    for (const bool t3k : {false, true, false})
    {
        SCOPED_TRACE(t3k ? "TONE3000 side" : "library side");
        vantrel_ui::LibraryTray::lastSideWasT3k() = t3k;
        const int scans = reads.folderScans, sidecars = reads.sidecarReads, states = reads.stateReads;
        tray.open(AmpA);
        EXPECT_EQ(tray.showsT3k(), t3k);
        EXPECT_EQ(reads.folderScans - scans, 1);
        EXPECT_EQ(reads.sidecarReads - sidecars, 5) << "each of the five sidecars once";
        EXPECT_EQ(reads.stateReads - states, 1);
        EXPECT_EQ(tray.listedEntries().size(), 3u) << "the rows show the captures";
        tray.close();
    }
    vantrel_ui::LibraryTray::lastSideWasT3k() = side;
}

TEST_F(FaceActions, WhatTheTone3000PanelHandsOverReadsTheLibraryOnce)
{
    loadRig();
    ASSERT_TRUE(Probe::library(*processor).writeState(
        {{"B Tweed.nam",
          {{"source", {{"service", "tone3000"}, {"modelId", 42}, {"toneId", 7}, {"creator", "ann"}}}}}}));
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.refresh();
    auto& tray = face.libraryTray;
    face.plates[AmpA].onClick();
    tray.setSource(true);
    auto* panel = tray.t3kPanel();
    ASSERT_NE(panel, nullptr);
    const auto& reads = processor->modelLibrary().reads();

    // The capture clicked is in the library already: the session finds it there and the slot loads it.
    ::t3k::ui::Tone tone;
    tone.id = 7;
    tone.format = "nam";
    ::t3k::ui::Model model;
    model.id = 42;
    panel->tone = tone;
    panel->models = {model};
    int scans = reads.folderScans, sidecars = reads.sidecarReads, states = reads.stateReads;
    panel->previewModel(42);
    EXPECT_EQ(processor->slotNames()[AmpA], "B Tweed.nam");
    EXPECT_EQ(reads.folderScans - scans, 1);
    EXPECT_EQ(reads.sidecarReads - sidecars, 5) << "each of the five sidecars once";
    EXPECT_EQ(reads.stateReads - states, 2) << "the session's look for the model, then the load's mark";
    EXPECT_EQ(panel->inLibrary, panel->libraryIndex());
    EXPECT_EQ(panel->inLibrary.at(42), "B Tweed.nam");
    EXPECT_EQ(face.plates[AmpA].creator, "ann");

    // A preview played, then kept by ADD: the keep writes it into the library, which is read once afterwards.
    vantrel::t3k::Session::PreviewFetch fetched;
    fetched.ok = true;
    fetched.status = 200;
    fetched.data.append(kAmp, std::strlen(kAmp));
    fetched.fileName = "Kept.nam";
    fetched.source.service = "tone3000";
    fetched.source.modelId = 43;
    fetched.source.toneId = 8;
    fetched.source.creator = "bo";
    panel->previewArrived(fetched, AmpA);
    ASSERT_EQ(panel->slotPreviewId(), 43);
    tone.id = 8;
    model.id = 43;
    panel->tone = tone;
    panel->models = {model};
    panel->selectedModelId = 43;

    scans = reads.folderScans, sidecars = reads.sidecarReads, states = reads.stateReads;
    panel->addSelected();
    EXPECT_EQ(panel->note, "Kept in your library. Play.");
    EXPECT_EQ(panel->slotPreviewId(), 0);
    EXPECT_EQ(reads.folderScans - scans, 1);
    EXPECT_EQ(reads.sidecarReads - sidecars, 7) << "the kept model's as it is written, then all six once each";
    EXPECT_EQ(reads.stateReads - states, 3) << "the look for the model, and the writes of its source and its load";
    EXPECT_EQ(panel->inLibrary, panel->libraryIndex());
    ASSERT_EQ(panel->inLibrary.count(43), 1u);
    EXPECT_EQ(face.plates[AmpA].creator, "bo");
    Face fresh(*processor, vantrelSkin());
    fresh.refresh();
    EXPECT_EQ(fresh.plates[AmpA].creator, face.plates[AmpA].creator);
    EXPECT_EQ(fresh.plates[AmpA].steppable, face.plates[AmpA].steppable);
}

TEST_F(FaceActions, PlateStepping)
{
    loadRig();
    Face face(*processor, vantrelSkin());
    // Step order: A, B, C (no packs); cabinet A holds Greenback.
    face.plates[AmpA].onStep(+1);
    EXPECT_EQ(processor->slotNames()[AmpA], "B Tweed.nam");
    face.plates[AmpA].onStep(-1);
    face.plates[AmpA].onStep(-1);
    EXPECT_EQ(processor->slotNames()[AmpA], "C Recto.nam") << "back from the first wraps to the last";
    face.plates[AmpA].onStep(+1);
    EXPECT_EQ(processor->slotNames()[AmpA], "A Plexi.nam") << "forward from the last wraps to the first";
    EXPECT_EQ(face.plates[AmpA].title, face.state.ampName);

    // Loaded from a path outside the library: forward starts at the first name, back at the last.
    const auto outside = write("Outside.nam", kAmp);
    ASSERT_TRUE(processor->load(fileOf(outside), AmpA));
    face.plates[AmpA].onStep(+1);
    EXPECT_EQ(processor->slotNames()[AmpA], "A Plexi.nam");
    ASSERT_TRUE(processor->load(fileOf(outside), AmpA));
    face.plates[AmpA].onStep(-1);
    EXPECT_EQ(processor->slotNames()[AmpA], "C Recto.nam");

    face.plates[CabinetA].onStep(0);
    EXPECT_EQ(processor->slotNames()[CabinetA], "Greenback.wav") << "no direction, no step";
}

TEST_F(FaceActions, SteppingSkipsFailingModelsAndOneCaptureTriesNothing)
{
    // Same size as "kind=broken\n", so that the library, which knows B and C by size and time, keeps listing them
    // after they break.
    const char* good = "kind=amp\nxx\n";
    for (const char* name : {"A.nam", "B.nam", "C.nam", "D.nam"})
        writeLibrary(name, good);
    ASSERT_TRUE(choose(*processor, AmpA, "A.nam"));
    Face face(*processor, vantrelSkin());
    ASSERT_EQ(processor->modelLibrary().filtered(true).size(), 4u);
    for (const char* name : {"B.nam", "C.nam"})
    {
        const auto path = libraryRoot / name;
        const auto time = std::filesystem::last_write_time(path);
        writeLibrary(name, "kind=broken\n");
        std::filesystem::last_write_time(path, time);
    }
    ASSERT_EQ(processor->modelLibrary().filtered(true).size(), 4u);
    processor->reads.clear();
    face.plates[AmpA].onStep(+1);
    EXPECT_EQ(processor->slotNames()[AmpA], "D.nam");
    EXPECT_EQ(processor->reads[(libraryRoot / "B.nam").string()], 1);
    EXPECT_EQ(processor->reads[(libraryRoot / "C.nam").string()], 1);

    auto single = makeProcessor();
    std::filesystem::remove_all(libraryRoot);
    writeLibrary("Only.nam", kAmp);
    ASSERT_TRUE(choose(*single, AmpA, "Only.nam"));
    Face alone(*single, vantrelSkin());
    EXPECT_FALSE(alone.plates[AmpA].steppable);
    single->reads.clear();
    alone.plates[AmpA].onStep(+1);
    EXPECT_TRUE(single->reads.empty()) << "the one capture is the current one";
}

TEST_F(FaceActions, TheSecondFootCyclesThreeModes)
{
    Face face(*processor, vantrelSkin());
    for (const int expected : {1, 2, 0, 1})
    {
        face.secondFoot.onClick();
        EXPECT_EQ((int)plainValue(*processor, "second"), expected);
    }
}

//======================================================================================================================
// Start-up hooks

TEST_F(FaceActions, StartUpHooksSetTheRig)
{
    {
        ScopedVariable second("TOLVANE_VANTREL_SECOND", "amp");
        ScopedVariable pickup("TOLVANE_VANTREL_PICKUP", "-50");
        ScopedVariable autoAmount("TOLVANE_VANTREL_AUTO", "150");
        ScopedVariable split("TOLVANE_VANTREL_SPLIT", "yes");
        Face face(*processor, vantrelSkin());
        EXPECT_EQ(plainValue(*processor, "second"), 2.0f) << "anything but \"amps\" is two players";
        EXPECT_FLOAT_EQ(plainValue(*processor, "pickup"), -0.5f);
        EXPECT_EQ(processor->parameterTree().getParameter("auto")->getValue(), 1.0f);
        EXPECT_EQ(processor->parameterTree().getParameter("split")->getValue(), 0.0f);
    }
    {
        ScopedVariable second("TOLVANE_VANTREL_SECOND", "amps");
        Face face(*processor, vantrelSkin());
        EXPECT_EQ(plainValue(*processor, "second"), 1.0f);
    }
}

TEST_F(FaceActions, PathHooksLoadAndOnlyRigBsCabinetLeavesRigBAlone)
{
    const auto amp = write("Amp.nam", kKnobAmp);
    const auto cab = write("Cab.wav", kCab);
    writeLibrary("Named.wav", kCab);
    {
        ScopedVariable a("TOLVANE_VANTREL_AMP", amp.string());
        ScopedVariable knobs("TOLVANE_VANTREL_KNOBS", " gain =7|tone=0.25|nothing=1");
        Face face(*processor, vantrelSkin());
        EXPECT_TRUE(face.state.ampLoaded);
        EXPECT_EQ(face.plates[AmpA].title, face.state.ampName);
        ASSERT_EQ(processor->rigKnobValues()[0].size(), 3u);
        EXPECT_FLOAT_EQ(processor->rigKnobValues()[0][0], 7.0f) << "keys compare without case and spaces";
        EXPECT_FLOAT_EQ(processor->rigKnobValues()[0][1], 0.5f);
        EXPECT_FLOAT_EQ(processor->rigKnobValues()[0][2], 0.25f);
    }
    const auto reads = [&] { return processor->reads[amp.string()]; };

    // The cabinet A hook lets rig B follow (a fresh copy of amp A); rig B's cabinet hooks never do.
    int before = reads();
    {
        ScopedVariable c("TOLVANE_VANTREL_CAB", cab.string());
        Face face(*processor, vantrelSkin());
        EXPECT_TRUE(face.state.cabLoaded);
    }
    EXPECT_GT(reads(), before);
    before = reads();
    {
        ScopedVariable c("TOLVANE_VANTREL_CAB_B", cab.string());
        ScopedVariable n("TOLVANE_VANTREL_CAB_B_NAME", "Named.wav");
        Face face(*processor, vantrelSkin());
    }
    EXPECT_EQ(reads(), before);

    // A path naming a library model loads it by name; a refused path shows its sentence.
    {
        ScopedVariable a("TOLVANE_VANTREL_CAB", (folder / "elsewhere" / "Named.wav").string());
        Face face(*processor, vantrelSkin());
        EXPECT_EQ(processor->slotNames()[CabinetA], "Named.wav");
    }
    {
        ScopedVariable a("TOLVANE_VANTREL_AMP_B", (folder / "missing.nam").string());
        Face face(*processor, vantrelSkin());
        EXPECT_FALSE(face.plates[AmpB].refusal.isEmpty());
    }
}

TEST_F(FaceActions, RippleSettingAndTheBoard)
{
    {
        auto settings = vantrel_ui::openFaceSettings();
        settings->setValue("rippleStill", true);
        settings->saveIfNeeded();
    }
    {
        Face face(*processor, vantrelSkin());
        EXPECT_TRUE(face.rippleStill);
    }
    for (const char* value : {"0", "true"})
    {
        ScopedVariable still("TOLVANE_VANTREL_RIPPLE_STILL", value);
        Face face(*processor, vantrelSkin());
        EXPECT_FALSE(face.rippleStill) << value;
    }
    {
        ScopedVariable still("TOLVANE_VANTREL_RIPPLE_STILL", "1");
        Face face(*processor, vantrelSkin());
        EXPECT_TRUE(face.rippleStill);
    }

    // A settings file that is no XML is moved aside before the ripple click writes a fresh one.
    const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("Tolvane/Vantrel Face.settings");
    ASSERT_TRUE(file.replaceWithText("not xml at all"));
    {
        Face face(*processor, vantrelSkin());
        face.setSize(1280, 760);
        const auto at = face.rippleBox().getCentre();
        face.mouseDown(tolvane::test::mouseAt(face, at, {}));
    }
    const auto aside =
        file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "Vantrel Face.settings.broken-*");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].loadFileAsString(), "not xml at all");
    EXPECT_NE(juce::parseXML(file), nullptr);
    aside[0].deleteFile();
    file.deleteFile();

    // The board's amp reads no hooks.
    const auto amp = write("Amp.nam", kAmp);
    ScopedVariable a("TOLVANE_VANTREL_AMP", amp.string());
    auto board = std::make_unique<SlotProcessor>(VantrelProcessor::Edition::board);
    Probe::library(*board) = Library(board->modelLibrary().root, &readDescription);
    Face face(*board, vantrelSkin());
    EXPECT_FALSE(face.state.ampLoaded);
    EXPECT_TRUE(board->slotPaths()[AmpA].isEmpty());
}

} // namespace
