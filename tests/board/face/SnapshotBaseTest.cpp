// With PIMMET_SNAPSHOT_BASE set (here to the empty string, before anything reads it) knobs over the art show
// only their ticks and a lit foot switch only its pressed shade; the drawn forms are not affected.
#include "board/BoardTile.h"
#include "board/BrassKnob.h"
#include "board/FootSwitch.h"
#include "board/RusticArt.h"
#include "tests/board/face/FaceSupport.h"

#include <cstdlib>

namespace
{
using namespace board::test;

const bool kSet = [] { return ::setenv("PIMMET_SNAPSHOT_BASE", "", 1) == 0; }();

struct OpenFoot : pimmet_ui::FootSwitch
{
    using pimmet_ui::FootSwitch::paintButton;
};

TEST(SnapshotBase, TheBareFacesShowOnlyTicksAndShade)
{
    ASSERT_TRUE(kSet);
    EXPECT_TRUE(pimmet_ui::snapshotBase());
    loadArt();

    pimmet_ui::BrassKnob look;
    juce::Slider slider;
    juce::Image knob(juce::Image::ARGB, 176, 176, true);
    {
        juce::Graphics g(knob);
        look.drawRotarySlider(g, 0, 0, 176, 176, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                              2.8f * juce::MathConstants<float>::pi, slider);
    }
    EXPECT_EQ(knob.getPixelAt(88, 88 - 35).getAlpha(), 0) << "no pointer";
    EXPECT_GT(knob.getPixelAt(88, static_cast<int>(88 - 0.905f * 86.0f)).getAlpha(), 100) << "the top tick";

    OpenFoot foot;
    foot.setSize(68, 68);
    foot.setToggleState(true, juce::dontSendNotification);
    juce::Image shaded(juce::Image::ARGB, 68, 68, true);
    {
        juce::Graphics g(shaded);
        foot.paintButton(g, false, true);
    }
    EXPECT_EQ(shaded.getPixelAt(34, 34).getAlpha(), 0x38);
    EXPECT_EQ(shaded.getPixelAt(34 + 25, 34).getAlpha(), 0) << "no halo";

    board::BoardProcessor processor;
    board::BoardTile tile(processor, 0);
    processor.parameters.getParameter("pherrin_on")->setValueNotifyingHost(1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    tile.setSize(360, 640);
    writePicture(snapshot(tile), "tile-pherrin-on-snapshot-base-360");
}

} // namespace
