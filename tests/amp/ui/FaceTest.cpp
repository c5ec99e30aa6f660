// Vantrel's face over a real processor: construction for each skin and edition, the canvas fit, the window,
// the readouts, the links, the shared wood and house look, and the snapshot hook.
#include "amp/ui/Face.h"
#include "amp/processor/Choose.h"
#include "framework/cursor/HouseDefault.h"
#include "framework/platform/ExternalOpen.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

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

juce::Component* named(juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

void paintOnce(Face& face, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, std::max(1, (int)(face.getWidth() * scale)),
                      std::max(1, (int)(face.getHeight() * scale)), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    face.paintEntireComponent(g, false);
}

class FaceTest : public SlotTest
{
protected:
    ScopedVariable noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    std::unique_ptr<SlotProcessor> boardProcessor() const
    {
        auto made = std::make_unique<SlotProcessor>(VantrelProcessor::Edition::board);
        Probe::library(*made) = Library(made->modelLibrary().root, &readDescription);
        return made;
    }
};

TEST_F(FaceTest, NamesAndVisibilityFollowTheSkin)
{
    {
        Face face(*processor, vantrelSkin(true));
        for (const char* name : {"knob:input", "knob:spread", "knob:output", "tone:bass", "tone:mid", "tone:treble",
                                 "tone:bassb", "tone:midb", "tone:trebleb", "foot:engaged", "foot:second", "door:second",
                                 "preset:box", "preset:prev", "preset:next", "preset:menu"})
        {
            auto* c = named(face, name);
            ASSERT_NE(c, nullptr) << name;
            EXPECT_TRUE(c->isVisible()) << name;
        }
        EXPECT_TRUE((bool)named(face, "knob:spread")->getProperties()[vantrel_ui::bk::KnobLook::kHands]);
        for (const char* name : {"ampcontrols:you", "ampcontrols:second", "power", "preset:menu-house"})
        {
            ASSERT_NE(named(face, name), nullptr) << name;
            EXPECT_FALSE(named(face, name)->isVisible()) << name;
        }
        EXPECT_FALSE(face.libraryTray.isVisible());
        EXPECT_EQ(face.libraryTray.getParentComponent(), &face);
        EXPECT_TRUE(face.plates[AmpB].isShowing() || face.plates[AmpB].isVisible());
        ASSERT_NE(face.updateChip, nullptr);
        EXPECT_FALSE(face.updateChip->isVisible());
        EXPECT_TRUE(face.libraryTray.showsYouLabel());
    }
    {
        Face face(*processor, vantrelSkin(false));
        for (const char* name : {"knob:input", "knob:output", "knob:mix", "tone:bass", "tone:mid", "tone:treble"})
            ASSERT_NE(named(face, name), nullptr) << name;
        for (const char* name : {"knob:spread", "tone:bassb", "tone:midb", "tone:trebleb", "foot:second", "door:second",
                                 "ampcontrols:second"})
            EXPECT_EQ(named(face, name), nullptr) << name;
        EXPECT_EQ(face.plates[AmpB].getParentComponent(), nullptr);
        EXPECT_EQ(face.plates[CabinetB].getParentComponent(), nullptr);
        EXPECT_FALSE(face.libraryTray.showsYouLabel());
    }
}

TEST_F(FaceTest, TheBoardEditionHasNoUpdatesLinksOrHooks)
{
    auto board = boardProcessor();
    const auto folder = juce::File(tolvane::test::temporaryFolder().string());
    ScopedVariable dir("TOLVANE_SNAPSHOT_DIR", folder.getFullPathName().toStdString());
    ScopedVariable palette("TOLVANE_CHIP_PALETTE", "ff000000,ff111111,ff222222");
    Face face(*board, vantrelSkin());
    EXPECT_EQ(face.updates, nullptr);
    EXPECT_EQ(face.updateChip, nullptr);
    EXPECT_EQ(named(face, "UPDATE AVAILABLE"), nullptr);
    EXPECT_EQ(face.getWidth(), 1280);
    EXPECT_EQ(face.getHeight(), 760);
    EXPECT_FALSE(face.isResizable());
    EXPECT_FALSE(face.hooksAllowed());

    int quits = 0;
    face.quit = [&](int) { ++quits; };
    for (int i = 0; i < 10; ++i)
        face.timerCallback();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    std::vector<juce::StringArray> launched;
    auto previous = tolvane::setExternalLauncher([&](const juce::StringArray& argv)
                                                 {
                                                     launched.push_back(argv);
                                                     return true;
                                                 });
    const auto& L = face.layout();
    const auto at = face.region(L.moreLink).getCentre();
    face.mouseDown(tolvane::test::mouseAt(face, at, {}));
    tolvane::setExternalLauncher(previous);
    EXPECT_TRUE(launched.empty()) << "the board's amp has no links";
}

TEST_F(FaceTest, MorePedalsAndManualReachTheLauncher)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    std::vector<juce::StringArray> launched;
    auto previous = tolvane::setExternalLauncher([&](const juce::StringArray& argv)
                                                 {
                                                     launched.push_back(argv);
                                                     return true;
                                                 });
    const auto click = [&](juce::Point<float> at)
    {
        face.mouseDown(tolvane::test::mouseAt(face, at, {}));
    };
    click(face.region(face.layout().moreLink).getCentre());
    click(face.region(face.layout().manualLink).getCentre());
    tolvane::setExternalLauncher(previous);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_TRUE(launched[0].contains(vantrel_ui::makerSite()));
    EXPECT_TRUE(launched[1].contains(vantrel_ui::manualPage()));
    EXPECT_TRUE(vantrel_ui::manualPage().endsWith("/manuals/Vantrel_manual.html"));
}

TEST_F(FaceTest, TheRippleClickFreezesAndIsRemembered)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.rings[0] = {0.2f, 1.0f};
    face.echoCountdown = 2;
    const auto at = face.rippleBox().getCentre();
    const juce::MouseEvent down = tolvane::test::mouseAt(face, at, {});
    face.mouseDown(down);
    EXPECT_TRUE(face.rippleStill);
    EXPECT_EQ(face.rings[0].age, 2.0f);
    EXPECT_EQ(face.echoCountdown, -1);
    EXPECT_TRUE(vantrel_ui::openFaceSettings()->getBoolValue("rippleStill", false));
    const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("Tolvane/Vantrel Face.settings");
    EXPECT_TRUE(file.existsAsFile());
    {
        Face again(*processor, vantrelSkin());
        EXPECT_TRUE(again.rippleStill);
    }
    face.mouseDown(down);
    EXPECT_FALSE(face.rippleStill);
    EXPECT_FALSE(vantrel_ui::openFaceSettings()->getBoolValue("rippleStill", true));
}

TEST_F(FaceTest, FreezingTheRippleRepaintsEveryRingItEnds)
{
    // Records the areas the face asks to repaint (a cached image hears of every one).
    struct Repaints final : juce::CachedComponentImage
    {
        juce::RectangleList<int> areas;
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override
        {
            areas.add({0, 0, 1 << 20, 1 << 20});
            return false;
        }
        bool invalidate(const juce::Rectangle<int>& area) override
        {
            areas.add(area);
            return false;
        }
        void releaseResources() override {}
    };
    Face face(*processor, vantrelSkin());
    for (const auto& size : {juce::Point<int>{1280, 760}, juce::Point<int>{390, 844}})
    {
        face.setSize(size.x, size.y);
        face.setVisible(true);
        face.rippleStill = false;
        face.rings[0] = {0.9f, 1.0f}; // a wide ring, reaching past the click box
        auto* repaints = new Repaints;
        face.setCachedComponentImage(repaints);
        repaints->areas.clear(); // installing it repaints everything
        face.mouseDown(tolvane::test::mouseAt(face, face.rippleBox().getCentre(), {}));
        ASSERT_TRUE(face.rippleStill);
        const auto area = face.rippleRepaintArea();
        EXPECT_FALSE(face.rippleBox().getSmallestIntegerContainer().contains(area)) << "the rings reach further";
        EXPECT_TRUE(repaints->areas.containsRectangle(area)) << area.toString();
        face.setCachedComponentImage(nullptr);
    }
}

TEST_F(FaceTest, WindowSizeLimitsRatioAndCanvasFit)
{
    Face face(*processor, vantrelSkin());
    EXPECT_EQ(face.getWidth(), 1088);
    EXPECT_EQ(face.getHeight(), 646);
    EXPECT_TRUE(face.isResizable());
    auto* constrainer = face.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 768);
    EXPECT_EQ(constrainer->getMinimumHeight(), 456);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ(constrainer->getMaximumHeight(), 950);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1280.0 / 760.0);

    struct Case
    {
        int w, h;
        bool wide;
        float scale;
        juce::Point<float> offset;
    };
    for (const auto& c : {Case{1280, 760, true, 1.0f, {0, 0}}, Case{1600, 760, true, 1.0f, {160, 0}},
                          Case{1000, 1000, true, 0.78125f, {0, 203.125f}}, Case{390, 844, false, 1.0f, {0, 0}}})
    {
        face.setBounds(0, 0, c.w, c.h); // bounds directly: the constrainer only binds a window's corner
        EXPECT_EQ(face.wideLayout, c.wide) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(face.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(face.offset.x, c.offset.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(face.offset.y, c.offset.y) << c.w << "x" << c.h;
    }
    face.setBounds(0, 0, 1000, 1001);
    EXPECT_FALSE(face.wideLayout);

    face.setBounds(0, 0, 1280, 760);
    EXPECT_EQ(face.plates[AmpA].getBounds(), juce::Rectangle<int>(67, 161, 434, 210));
    EXPECT_TRUE(face.presetsPill.isVisible());
    face.setBounds(0, 0, 390, 844);
    EXPECT_FALSE(face.presetsPill.isVisible()) << "the narrow layout has no pill";
    EXPECT_EQ(face.libraryTray.getBounds(), juce::Rectangle<int>(16, 128, 358, 460));
}

TEST_F(FaceTest, KnobValueTexts)
{
    Face face(*processor, vantrelSkin());
    struct Case
    {
        int slot;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.0, "-12.0 dB"}, {0, 0.5, "0.0 dB"},   {0, 1.0, "+12.0 dB"},      {0, 0.75, "+6.0 dB"},
        {0, 0.25, "-6.0 dB"}, {2, 0.502, "0.0 dB"}, {1, 0.004, "CENTRE"},      {1, 0.25, "25% WIDE"},
        {1, 1.0, "100% WIDE"},
    };
    for (const auto& c : cases)
    {
        face.knobs[(size_t)c.slot].setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(face.knobValueText(c.slot), c.text) << c.slot << " at " << c.value;
    }

    auto* second = processor->parameterTree().getParameter("second");
    auto* split = processor->parameterTree().getParameter("split");
    second->setValueNotifyingHost(second->convertTo0to1(2.0f));
    split->setValueNotifyingHost(1.0f);
    face.knobs[1].setValue(0.3, juce::dontSendNotification);
    EXPECT_EQ(face.knobValueText(1), "SPLIT");

    face.setSize(1280, 760);
    EXPECT_EQ(face.doorButton.label, juce::String::fromUTF8("8 MS BEHIND \xc2\xb7 4 MS FEEL  \xe2\x80\xba"));
    face.setSize(390, 844);
    EXPECT_EQ(face.doorButton.label, juce::String::fromUTF8("8 MS \xe2\x80\xba"));
    second->setValueNotifyingHost(second->convertTo0to1(0.0f));
    EXPECT_EQ(face.doorText(), juce::String::fromUTF8("RIG \xe2\x80\xba"));

    Face plain(*processor, vantrelSkin(false));
    plain.knobs[2].setValue(0.335, juce::dontSendNotification);
    EXPECT_EQ(plain.knobValueText(2), "34");
}

TEST_F(FaceTest, TheReadoutSaysWhatTheHostIsTold)
{
    ClockedProcessor amp;
    amp.setPlayConfigDetails(2, 2, 48000.0, 512);
    amp.prepareToPlay(48000.0, 512);
    FaceState state;
    EXPECT_EQ(vantrel_ui::readoutFor(amp, state), "NO CAPTURE");
    state.ampLoaded = true;

    installAmp(amp, 0, std::make_unique<FakeModel>(32));
    amp.refreshLatency();
    EXPECT_EQ(vantrel_ui::readoutFor(amp, state), juce::String(amp.getLatencySamples()) + " SAMPLES LATENCY");
    EXPECT_EQ(amp.getLatencySamples(), 32);

    setParameter(amp, "engaged", 0.0f);
    amp.refreshLatency();
    EXPECT_EQ(amp.getLatencySamples(), 0);
    EXPECT_EQ(vantrel_ui::readoutFor(amp, state), "ZERO LATENCY");
    setParameter(amp, "engaged", 1.0f);
    setParameter(amp, "ampon", 0.0f);
    amp.refreshLatency();
    EXPECT_EQ(vantrel_ui::readoutFor(amp, state), "ZERO LATENCY");
    setParameter(amp, "ampon", 1.0f);

    installAmp(amp, 0, std::make_unique<FakeModel>(1));
    amp.refreshLatency();
    EXPECT_EQ(vantrel_ui::readoutFor(amp, state), "1 SAMPLE LATENCY");

    // A compensating host with rig B's own slower amp: one fixed latency, the rig B room included.
    ClockedProcessor hosted;
    hosted.setDryDelayMode(1);
    hosted.setPlayConfigDetails(2, 2, 48000.0, 512);
    hosted.prepareToPlay(48000.0, 512);
    installAmp(hosted, 0, std::make_unique<FakeModel>(32));
    installAmp(hosted, 1, std::make_unique<FakeModel>(132));
    Probe::rig(hosted).rigBOwnAmp = true;
    hosted.refreshLatency();
    EXPECT_EQ(hosted.getLatencySamples(), 186);
    EXPECT_EQ(vantrel_ui::readoutFor(hosted, state), "186 SAMPLES LATENCY");

    state.ampResampled = true;
    EXPECT_EQ(vantrel_ui::readoutFor(hosted, state), "186 SAMPLES LATENCY  .  RESAMPLED");
    setParameter(hosted, "engaged", 0.0f);
    EXPECT_FALSE(vantrel_ui::readoutFor(hosted, state).contains("RESAMPLED")) << "a bypassed amp is not resampled";
    ClockedProcessor empty;
    EXPECT_FALSE(vantrel_ui::readoutFor(empty, state).contains("RESAMPLED")) << "no model in rig A's slot";
}

TEST_F(FaceTest, TwoFacesShareTheWoodAndTheHouseLook)
{
    const int before = tolvane::cursor::HouseDefault::holders();
    auto first = std::make_unique<Face>(*processor, vantrelSkin());
    {
        Face second(*processor, vantrelSkin());
        ASSERT_TRUE(first->woodImage.isValid());
        EXPECT_EQ(first->woodImage.getPixelData(), second.woodImage.getPixelData()) << "one decode";
        EXPECT_EQ(tolvane::cursor::HouseDefault::holders(), before + 2);
    }
    EXPECT_EQ(tolvane::cursor::HouseDefault::holders(), before + 1);
    auto* look = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE(dynamic_cast<juce::LookAndFeel_V4*>(look), nullptr);
    paintOnce(*first); // the remaining face still paints with the house look
    first.reset();
    EXPECT_EQ(tolvane::cursor::HouseDefault::holders(), before);
}

TEST_F(FaceTest, OneScaleNeverRescalesTheWoodTwice)
{
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    paintOnce(face);
    EXPECT_EQ(face.woodRescales, 1);
    for (int i = 0; i < 5; ++i)
    {
        face.refresh(); // what every tick of a fader drag does
        paintOnce(face);
    }
    EXPECT_EQ(face.woodRescales, 1);
    face.setSize(1600, 950); // another scale
    paintOnce(face);
    EXPECT_EQ(face.woodRescales, 2);
    paintOnce(face, 2.0f); // another pixel density
    EXPECT_EQ(face.woodRescales, 3);
    face.setBounds(0, 0, 390, 844); // the other layout
    paintOnce(face);
    EXPECT_EQ(face.woodRescales, 4);
}

TEST_F(FaceTest, TheSnapshotHookWritesOnItsTickAndQuits)
{
    const auto folder = juce::File(tolvane::test::temporaryFolder().string());
    struct Case
    {
        std::optional<std::string> dir, name;
        const char* file;
        int status;
    };
    for (const auto& c : {Case{folder.getFullPathName().toStdString(), std::nullopt, "vantrel.png", 0},
                          Case{folder.getFullPathName().toStdString(), "a/b", nullptr, 1},
                          Case{folder.getFullPathName().toStdString(), "..", nullptr, 1},
                          Case{"relative", std::nullopt, nullptr, 1}})
    {
        SCOPED_TRACE(c.name.value_or("(default)") + " in " + c.dir.value_or(""));
        ScopedVariable dir("TOLVANE_SNAPSHOT_DIR", *c.dir);
        std::optional<ScopedVariable> name;
        if (c.name)
            name.emplace("TOLVANE_SNAPSHOT_NAME", *c.name);
        Face face(*processor, vantrelSkin());
        std::vector<int> quits;
        face.quit = [&](int status) { quits.push_back(status); };
        face.timerCallback();
        face.timerCallback();
        EXPECT_TRUE(quits.empty());
        face.timerCallback();
        face.timerCallback();
        EXPECT_EQ(quits, std::vector<int>{c.status});
        if (c.file != nullptr)
        {
            const auto png = folder.getChildFile(c.file);
            const auto image = juce::ImageFileFormat::loadFrom(png);
            EXPECT_EQ(image.getWidth(), 2176);
            EXPECT_EQ(image.getHeight(), 1292);
            png.deleteFile();
        }
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(FaceTest, OnlyTheFacedProcessorGivesTheFace)
{
    SlotProcessor bare;
    std::unique_ptr<juce::AudioProcessorEditor> generic(bare.createEditor());
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(generic.get()), nullptr);
    generic.reset();

    vantrel_ui::VantrelWithFace faced;
    std::unique_ptr<juce::AudioProcessorEditor> editor(faced.createEditor());
    auto* face = dynamic_cast<Face*>(editor.get());
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->skin.wood && face->skin.brass && face->skin.secondRig);
    EXPECT_TRUE(face->skin.caption.isEmpty());
    EXPECT_EQ(face->panelAccent.light, vantrel_ui::brassAccent().light);
}

TEST_F(FaceTest, PlatesOpenTheTrayAndShowTheLoadedModel)
{
    writeLibrary("Plexi.nam", kAmp);
    Face face(*processor, vantrelSkin());
    face.plates[AmpB].onClick();
    EXPECT_TRUE(face.libraryTray.isVisible());
    EXPECT_EQ(face.libraryTray.currentSlot(), AmpB);
    face.libraryTray.open(AmpA);
    ASSERT_FALSE(face.libraryTray.listedEntries().empty());
    face.libraryTray.choose(face.libraryTray.listedEntries().front(), true);
    EXPECT_TRUE(face.plates[AmpA].loaded);
    EXPECT_EQ(face.plates[AmpA].title, processor->state().ampName);
    EXPECT_EQ(face.plates[CabinetB].emptyText, "same as you");
    face.plates[AmpA].onClear();
    EXPECT_FALSE(face.plates[AmpA].loaded);

    // The second foot cycles the rig mode and redraws the static layer that names it.
    auto* second = processor->parameterTree().getParameter("second");
    for (const int expected : {1, 2, 0})
    {
        face.setSize(1280, 760);
        paintOnce(face);
        ASSERT_TRUE(face.paintCache.isValid());
        face.secondFoot.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        EXPECT_EQ((int)std::lround(second->convertFrom0to1(second->getValue())), expected);
        EXPECT_FALSE(face.paintCache.isValid());
    }
}

} // namespace
