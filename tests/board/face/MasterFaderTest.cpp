// The master fader on the board's "master" parameter: texts, presses, one gesture per drag, the double-click,
// changes from the host, and pictures.
#include "board/BoardProcessor.h"
#include "board/MasterFader.h"
#include "tests/board/face/FaceSupport.h"

namespace
{
using namespace board::test;
using board::BoardProcessor;

/** Counts the gestures the host hears of. */
struct Gestures : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0, ends = 0, changes = 0;
};

struct Rig
{
    Rig(int height = 618)
    {
        fader.setBounds(0, 0, 120 * height / 618, height);
        processor.addListener(&gestures);
    }
    ~Rig() { processor.removeListener(&gestures); }

    float master() const { return parameter.convertFrom0to1(parameter.getValue()); }
    void press(float y) { fader.mouseDown(mouse(fader, {60.0f, y}, {60.0f, y})); }
    void drag(float y, float from) { fader.mouseDrag(mouse(fader, {60.0f, y}, {60.0f, from}, true)); }
    void release(float y, float from) { fader.mouseUp(mouse(fader, {60.0f, y}, {60.0f, from}, true)); }

    BoardProcessor processor;
    juce::RangedAudioParameter& parameter = *processor.parameters.getParameter("master");
    MasterFader fader{parameter};
    Gestures gestures;
};

TEST(MasterFader, ValueTexts)
{
    const juce::NormalisableRange<float> range(-24.0f, 12.0f, 0.1f);
    struct Case
    {
        float db;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, "+0 dB"}, Case{-0.4f, "+0 dB"}, Case{-6.5f, "-7 dB"}, Case{11.96f, "+12 dB"},
                          Case{0.5f, "+1 dB"}, Case{-23.9f, "-24 dB"}, Case{-23.95f, "MUTE"}, Case{-24.0f, "MUTE"}})
        EXPECT_EQ(MasterFader::valueText(c.db, range), c.text) << c.db;
}

TEST(MasterFader, PressesDragsAndTheDoubleClick)
{
    Rig rig;
    EXPECT_NEAR(rig.fader.value, 0.0f, 1e-5f);

    // Below the track and its margin (the texts): nothing, not even the drag that follows.
    rig.press(569.0f);
    rig.drag(100.0f, 569.0f);
    rig.release(100.0f, 569.0f);
    EXPECT_FALSE(rig.fader.dragging);
    EXPECT_NEAR(rig.master(), 0.0f, 1e-5f);
    EXPECT_EQ(rig.gestures.begins, 0);

    // A press jumps to the pointer; the drag that follows is one gesture to its end, clamped to the track.
    rig.press(100.0f);
    EXPECT_TRUE(rig.fader.dragging);
    EXPECT_NEAR(rig.master(), -24.0f + 36.0f * (1.0f - 100.0f / 558.0f), 0.05f);
    rig.drag(-40.0f, 100.0f);
    EXPECT_FLOAT_EQ(rig.master(), 12.0f);
    EXPECT_EQ(MasterFader::valueText(rig.fader.value, rig.parameter.getNormalisableRange()), "+12 dB");
    rig.drag(700.0f, 100.0f);
    EXPECT_FLOAT_EQ(rig.master(), -24.0f);
    EXPECT_EQ(MasterFader::valueText(rig.fader.value, rig.parameter.getNormalisableRange()), "MUTE");
    rig.release(700.0f, 100.0f);
    EXPECT_FALSE(rig.fader.dragging);
    EXPECT_EQ(rig.gestures.begins, 1);
    EXPECT_EQ(rig.gestures.ends, 1);

    // A double-click anywhere, the texts included, gives 0 dB as a gesture of its own.
    rig.fader.mouseDoubleClick(mouse(rig.fader, {60.0f, 600.0f}, {60.0f, 600.0f}));
    EXPECT_NEAR(rig.master(), 0.0f, 1e-5f);
    EXPECT_NEAR(rig.fader.value, 0.0f, 1e-5f);
    EXPECT_EQ(rig.gestures.begins, 2);
    EXPECT_EQ(rig.gestures.ends, 2);

    // At half the height every length halves: the press limit too.
    Rig small(309);
    small.press(284.5f);
    EXPECT_FALSE(small.fader.dragging);
    small.press(279.0f);
    EXPECT_TRUE(small.fader.dragging);
    EXPECT_FLOAT_EQ(small.master(), -24.0f);
    small.release(279.0f, 279.0f);
}

TEST(MasterFader, AHostChangeMovesTheHandle)
{
    Rig rig;
    const auto before = snapshot(rig.fader);
    rig.parameter.setValueNotifyingHost(rig.parameter.convertTo0to1(-10.0f));
    EXPECT_FLOAT_EQ(rig.fader.value, -10.0f);
    EXPECT_EQ(MasterFader::valueText(rig.fader.value, rig.parameter.getNormalisableRange()), "-10 dB");

    const auto after = snapshot(rig.fader);
    // The handle's grip now sits at 558 (1 - 14/36) = 341 and no longer at the 0 dB line (186).
    const int x = 60;
    EXPECT_NE(before.getPixelAt(x, 341), after.getPixelAt(x, 341));
    EXPECT_NE(before.getPixelAt(x, 186), after.getPixelAt(x, 186));
}

/** The fader at the default window's scale (8/7 of its 120 x 618 design size) on a dark board. */
TEST(MasterFader, Pictures)
{
    struct Case
    {
        const char* name;
        float db;
    };
    for (const Case& c : {Case{"master-fader-plus12", 12.0f}, Case{"master-fader-0", 0.0f},
                          Case{"master-fader-mute", -24.0f}})
    {
        BoardProcessor processor;
        auto& parameter = *processor.parameters.getParameter("master");
        parameter.setValueNotifyingHost(parameter.convertTo0to1(c.db));
        struct Board : juce::Component
        {
            void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff2b2118)); }
        } board;
        MasterFader fader(parameter);
        board.setBounds(0, 0, 177, 746);
        board.addAndMakeVisible(fader);
        fader.setBounds(20, 20, 137, 706);
        writePicture(snapshot(board), c.name);
    }
}

} // namespace
