// Pictures of the amp face for a person to look at: the narrow and the wide face without a parent, and the board's.
#include "amp/processor/Choose.h"
#include "amp/ui/Face.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <gtest/gtest.h>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;

class FaceSheet : public SlotTest
{
protected:
    ScopedVariable noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    static void write(vantrel_ui::Face& face, const juce::String& name)
    {
        const auto file = juce::File(tolvane::test::outputFolder("amp").string()).getChildFile(name);
        juce::String why;
        EXPECT_TRUE(tolvane::snapshot::write(face, file, 2.0f, &why)) << why;
    }

    void loadSome(SlotProcessor& p) const
    {
        writeLibrary("Plexi Lead.nam", "kind=amp\ngear=amp\nrate=48000\n");
        writeLibrary("Greenback 4x12.wav", kCab);
        Probe::library(p) = Library(p.modelLibrary().root, &readDescription);
        ASSERT_TRUE(choose(p, AmpA, "Plexi Lead.nam"));
        ASSERT_TRUE(choose(p, CabinetA, "Greenback 4x12.wav"));
    }
};

TEST_F(FaceSheet, NarrowWideAndBoard)
{
    loadSome(*processor);
    const vantrel_ui::Skin skin{vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, true};
    {
        vantrel_ui::Face face(*processor, skin);
        face.setSize(390, 844);
        face.refresh();
        write(face, "face_narrow_390x844.png");
        face.setSize(1000, 1000);
        write(face, "face_wide_1000x1000.png");
        face.setSize(1280, 760);
        face.plates[AmpB].onClick();
        write(face, "face_tray_open_1280x760.png");
    }

    auto board = std::make_unique<SlotProcessor>(VantrelProcessor::Edition::board);
    loadSome(*board);
    vantrel_ui::Face face(*board, {skin.body1, skin.body2, skin.body3, board->skinCaption(), true, true, true});
    write(face, "face_board_1280x760.png");

    const vantrel_ui::Skin plain{vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", false, false,
                                 false};
    vantrel_ui::Face bare(*processor, plain);
    bare.setSize(1280, 760);
    write(bare, "face_plain_one_rig_1280x760.png");
}

TEST_F(FaceSheet, BothPlatesRefusingAndTheLongestDoorLabel)
{
    // A capture and a cabinet both refused: each plate says why. Two players at the longest delay and feel the
    // parameters allow: the door's label is set whole, shrunk, not cut.
    const auto notes = SlotTest::write("notes.nam", "kind=broken\n");
    EXPECT_FALSE(processor->load(juce::File(notes.string()), AmpA));
    EXPECT_FALSE(processor->load(juce::File((folder / "garbage.wav").string()), CabinetA));
    setParameter(*processor, "second", 2.0f);
    setParameter(*processor, "time", 29.9f);
    setParameter(*processor, "feel", 19.9f);

    const vantrel_ui::Skin skin{
        vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, true};
    vantrel_ui::Face face(*processor, skin);
    face.setSize(1280, 760);
    face.timerCallback();
    EXPECT_EQ(face.plates[AmpA].refusal, "That file is not readable as a model.");
    EXPECT_EQ(face.plates[CabinetA].refusal, "That file is no longer where it was.");

    const auto label = face.doorButton.label;
    EXPECT_EQ(label, juce::String::fromUTF8("29.9 MS BEHIND \xc2\xb7 19.9 MS FEEL  \xe2\x80\xba"));
    const auto W = (float)face.doorButton.getWidth() - 1.0f, H = (float)face.doorButton.getHeight() - 1.0f;
    const auto fit = vantrel_ui::PillButton::fitLabel(label, W, H);
    EXPECT_FALSE(fit.cut) << "readable whole at the default size";
    EXPECT_EQ(fit.text, label);
    write(face, "face_refusals_and_long_door_1280x760.png");
}

TEST_F(FaceSheet, NarrowFromTheHooksAndATypeInBox)
{
    writeLibrary("Plexi Lead.nam", "kind=amp\nrate=48000\nembedded=Plexi Lead 1969\n");
    const auto amp = SlotTest::write("Tweed Deluxe.nam", "kind=amp\nrate=44100\n");
    const auto cab = SlotTest::write("Greenback 4x12.wav", kCab);
    ScopedVariable a("TOLVANE_VANTREL_AMP", (libraryRoot / "Plexi Lead.nam").string());
    ScopedVariable c("TOLVANE_VANTREL_CAB", cab.string());
    ScopedVariable b("TOLVANE_VANTREL_AMP_B", amp.string());
    ScopedVariable cb("TOLVANE_VANTREL_CAB_B", cab.string());
    ScopedVariable second("TOLVANE_VANTREL_SECOND", "players");
    const vantrel_ui::Skin skin{vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, true};
    vantrel_ui::Face face(*processor, skin);
    face.setSize(390, 844);
    face.timerCallback();
    write(face, "face_narrow_hooks_390x844.png");

    face.setSize(1280, 760);
    face.toneFaders[0].onDoubleClick(face.toneFaders[0]);
    ASSERT_NE(face.typeIn, nullptr);
    face.typeIn->setText("+4.5");
    write(face, "face_typein_1280x760.png");
    face.closeTypeIn(false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

TEST_F(FaceSheet, NarrowAmpScreenAndMenu)
{
    writeLibrary("Knob Deluxe.nam", "kind=amp\nrate=48000\nknobs=Gain:0:10:6,Bass:0:10:5,Treble:0:10:4,Sag:0:10:2,Bloom:0:10:5,Room:0:10:7\n");
    ScopedVariable a("TOLVANE_VANTREL_AMP_NAME", "Knob Deluxe.nam");
    ScopedVariable second("TOLVANE_VANTREL_SECOND", "players");
    const vantrel_ui::Skin skin{vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, true};
    vantrel_ui::Face face(*processor, skin);
    face.setSize(390, 844);
    face.timerCallback();
    face.openAmpScreen(0);
    ASSERT_TRUE(face.ampScreen->isVisible());
    write(face, "face_narrow_ampscreen_390x844.png");
    face.ampScreen->setVisible(false);
    face.doorButton.onClick();
    write(face, "face_narrow_menu_390x844.png");
    face.setSize(1280, 760);
    write(face, "face_menu_1280x760.png");
}

} // namespace
