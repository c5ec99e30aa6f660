// The amp screen and the face's controls: where the panel and its faders go, what the faders do to the
// processor, RESET, typing, closing, and the face's tiles, dimming and enabling around knob captures.
#include "amp/processor/Choose.h"
#include "tests/support/MouseEvents.h"
#include "amp/ui/Face.h"
#include "tests/amp/processor/SlotFixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantrel;
using namespace vantrel::test;
using vantrel_ui::AmpScreen;
using vantrel_ui::Face;

vantrel_ui::Skin vantrelSkin()
{
    return {vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, true};
}

/** A knob capture's description with these controls (range 0..10, default 5). */
std::string knobCapture(const std::vector<std::string>& keys)
{
    std::string text = "kind=amp\nknobs=";
    for (size_t i = 0; i < keys.size(); ++i)
        text += (i > 0 ? "," : "") + keys[i] + ":0:10:5";
    return text + "\n";
}

float plain(VantrelProcessor& p, const char* id)
{
    auto* parameter = p.parameterTree().getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

class AmpScreenTest : public SlotTest
{
protected:
    ScopedVariable noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    /** Loads a knob capture with `keys` into rig `rig` (rig B gets its own amp in Two amps). */
    void loadCapture(int rig, const std::vector<std::string>& keys, const std::string& name = "Knobs.nam")
    {
        writeLibrary(name, knobCapture(keys));
        if (rig == 1)
        {
            writeLibrary("Plain.nam", kAmp);
            ASSERT_TRUE(choose(*processor, AmpA, "Plain.nam"));
            setParameter(*processor, "second", 1.0f);
        }
        ASSERT_TRUE(choose(*processor, rig == 0 ? AmpA : AmpB, name));
    }

    static bool inside(juce::Rectangle<float> outer, juce::Rectangle<float> inner)
    {
        return inner.getX() >= outer.getX() - 0.5f && inner.getRight() <= outer.getRight() + 0.5f;
    }
};

TEST_F(AmpScreenTest, GeometryOfTheStandardAndExtraSections)
{
    loadCapture(0, {"Gain", "Bass", "Mid", "Treble", "Presence", "Master"});
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.openAmpScreen(0);
    auto& screen = *face.ampScreen;
    ASSERT_TRUE(screen.isVisible());
    EXPECT_FLOAT_EQ(screen.panel.getWidth(), 548.0f);
    EXPECT_FLOAT_EQ(screen.panel.getX(), 520.0f) << "31 right of rig A's plate";
    EXPECT_TRUE(screen.extraFaders.empty());
    for (const auto& fader : screen.standardFaders)
        EXPECT_FALSE(fader->empty) << fader->label;

    // Two unrecognised controls: six empty places and both extras centred in their section.
    loadCapture(0, {"Sag", "Bloom"}, "Two.nam");
    face.timerCallback();
    EXPECT_FALSE(screen.isVisible()) << "another capture closes the screen";
    face.openAmpScreen(0);
    for (const auto& fader : screen.standardFaders)
    {
        EXPECT_TRUE(fader->empty);
        EXPECT_FALSE(fader->isEnabled());
    }
    juce::StringArray labels;
    for (const auto& label : screen.layout.extraLabels)
        labels.add(label);
    const float E = AmpScreen::extrasWidth(labels) + 48.0f;
    EXPECT_FLOAT_EQ(screen.panel.getWidth(), 548.0f + E);
    ASSERT_EQ(screen.extraFaders.size(), 2u);
    const float centre = screen.panel.getX() + 328.0f + E / 2.0f;
    const auto slot = [](const juce::String& label)
    { return std::max(34.0f, vantrel_ui::bk::spacedWidth(label, vantrel_ui::bk::sans(10.0f, true), 2.0f)); };
    const auto xs2 = AmpScreen::rowX(labels, centre, AmpScreen::extrasWidth(labels));
    EXPECT_NEAR((xs2[0] - slot(labels[0]) / 2.0f + xs2[1] + slot(labels[1]) / 2.0f) / 2.0f, centre, 0.01f);
    EXPECT_NEAR((float)screen.extraFaders[1]->getBounds().getCentreX(), xs2[1], 0.5f);

    // One extra sits on its section's centre.
    const auto xs = AmpScreen::rowX({"SAG"}, 700.0f, AmpScreen::extrasWidth({"SAG"}));
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_FLOAT_EQ(xs[0], 700.0f);
    EXPECT_TRUE(AmpScreen::rowX({}, 700.0f, 0.0f).empty());
}

TEST_F(AmpScreenTest, ManyExtrasStayInsideTheCanvasOnEitherRig)
{
    for (const int rig : {0, 1})
        for (const int extras : {3, 6, 12})
        {
            SCOPED_TRACE(testing::Message() << "rig " << rig << ", " << extras << " extras");
            std::vector<std::string> keys{"Gain", "Bass", "Treble"};
            for (int i = 0; i < extras; ++i)
                keys.push_back("Odd" + std::to_string(i));
            loadCapture(rig, keys, "Many" + std::to_string(rig) + "_" + std::to_string(extras) + ".nam");
            Face face(*processor, vantrelSkin());
            for (const auto size : {juce::Point<int>(1280, 760), juce::Point<int>(390, 844)})
            {
                face.setSize(size.x, size.y);
                face.openAmpScreen(rig);
                auto& screen = *face.ampScreen;
                ASSERT_TRUE(screen.isVisible());
                const juce::Rectangle<float> canvas(0, 0, face.layout().canvasSize.x, face.layout().canvasSize.y);
                if (face.layout().wide)
                {
                    EXPECT_TRUE(inside(canvas, screen.panel)) << screen.panel.toString();
                }
                // Stacked, a dozen extras pass the narrow canvas even without gaps: the row is drawn as it is.
                if (face.layout().wide || extras <= 6)
                {
                    for (const auto& fader : screen.extraFaders)
                        EXPECT_TRUE(inside(canvas, fader->getBounds().toFloat())) << fader->label;
                }
                for (const auto& fader : screen.eqFaders)
                    EXPECT_TRUE(inside(canvas, fader->getBounds().toFloat())) << fader->label;
            }
        }
}

TEST_F(AmpScreenTest, CaptionSplits)
{
    loadCapture(0, {"Gain"});
    Face face(*processor, vantrelSkin());
    face.setSize(390, 844);
    auto& screen = *face.ampScreen;
    const AmpScreen::Where where{true, 0, 0, 0, 0};
    screen.open(0, where, juce::String::repeatedString("X", 80), "meta");
    EXPECT_TRUE(screen.captionBottom.isEmpty()) << "no split point: one line";
    screen.open(0, where, "a very long capture name of the famous plexi lead amp turned up", "meta");
    EXPECT_FALSE(screen.captionBottom.isEmpty());
    const auto font = vantrel_ui::bk::sans(8.0f, true);
    const float top = vantrel_ui::bk::spacedWidth(screen.captionTop, font, 1.6f);
    const float bottom = vantrel_ui::bk::spacedWidth(screen.captionBottom, font, 1.6f);
    EXPECT_LT(std::abs(top - bottom), 60.0f);
    EXPECT_EQ(screen.captionTop + " " + screen.captionBottom,
              juce::String("a very long capture name of the famous plexi lead amp turned up").toUpperCase());
}

TEST_F(AmpScreenTest, FadersResetTypingAndClosing)
{
    loadCapture(0, {"Gain", "Bass", "Sag"});
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.openAmpScreen(0);
    auto& screen = *face.ampScreen;
    auto* gain = screen.faderFor(0);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getName(), "ampscreen:knob:0");

    gain->setValue(8.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor->rigKnobValues()[0][0], 8.0f);
    screen.syncing = true;
    gain->setValue(2.0, juce::sendNotificationSync);
    screen.syncing = false;
    EXPECT_FLOAT_EQ(processor->rigKnobValues()[0][0], 8.0f) << "no setKnob while syncing";

    // A value changed elsewhere reaches the open screen on the next tick.
    processor->setKnob(0, 2, 9.0f);
    face.timerCallback();
    EXPECT_TRUE(screen.isVisible());
    EXPECT_DOUBLE_EQ(screen.faderFor(2)->getValue(), 9.0);

    setParameter(*processor, "bass", 4.0f);
    setParameter(*processor, "treble", -2.0f);
    screen.resetButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    for (const float v : processor->rigKnobValues()[0])
        EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_FLOAT_EQ(plain(*processor, "bass"), 0.0f);
    EXPECT_FLOAT_EQ(plain(*processor, "treble"), 0.0f);
    EXPECT_DOUBLE_EQ(gain->getValue(), 5.0);

    // Typing into the screen's tone fader is clamped; letters change nothing.
    auto& eqBass = *screen.eqFaders[0];
    eqBass.onDoubleClick(eqBass);
    ASSERT_NE(face.typeIn, nullptr);
    face.typeIn->setText("30");
    face.closeTypeIn(true);
    EXPECT_FLOAT_EQ(plain(*processor, "bass"), 12.0f);
    gain->onDoubleClick(*gain);
    face.typeIn->setText("loud");
    face.closeTypeIn(true);
    EXPECT_DOUBLE_EQ(gain->getValue(), 5.0);

    // Re-opening with a box open commits it first and leaves no pointer to the old fader.
    gain->onDoubleClick(*gain);
    face.typeIn->setText("3");
    face.setSize(1281, 761);
    EXPECT_EQ(face.typeIn, nullptr);
    EXPECT_FLOAT_EQ(processor->rigKnobValues()[0][0], 3.0f);

    // A press on the panel keeps it; one outside closes it.
    const auto press = [&](juce::Point<float> at)
    {
        screen.mouseDown(tolvane::test::mouseAt(screen, at, {}));
    };
    press(screen.panel.getTopLeft() + juce::Point<float>(5, 5));
    EXPECT_TRUE(screen.isVisible());
    press({5, 5});
    EXPECT_FALSE(screen.isVisible());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

TEST_F(AmpScreenTest, TilesDimmingAndEnabling)
{
    loadCapture(0, {"Gain", "Master", "Sag"});
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    EXPECT_TRUE(face.ampTiles[0].isVisible());
    EXPECT_TRUE(face.knobTileShown[0]);
    EXPECT_TRUE(face.plates[AmpA].adjustable);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(face.toneFaders[(size_t)i].isVisible());
    ASSERT_EQ(face.ampTiles[0].rows.size(), 3u);
    EXPECT_EQ(face.ampTiles[0].rows[0].first, "GAIN");
    EXPECT_EQ(face.ampTiles[0].rows[1].first, "MASTER");
    EXPECT_EQ(face.ampTiles[0].rows[2].first, "SAG");
    EXPECT_EQ(face.ampTiles[0].rows[0].second, "5.0");

    for (const auto& [value, text] : {std::pair{-0.04f, "0.0"}, std::pair{2.25f, "2.3"}, std::pair{-2.25f, "-2.3"}})
        EXPECT_EQ(Face::tileValueText({value}, 0), text) << value;
    EXPECT_EQ(Face::tileValueText({1.0f}, 1), "-");

    // One amp dims rig B; Two amps brings it back.
    setParameter(*processor, "second", 0.0f);
    face.timerCallback();
    for (juce::Component* c : {(juce::Component*)&face.plates[AmpB], (juce::Component*)&face.plates[CabinetB],
                               (juce::Component*)&face.doorButton, (juce::Component*)&face.ampTiles[1]})
        EXPECT_NEAR(c->getAlpha(), 0.35f, 0.01f);
    EXPECT_FALSE(face.plates[AmpB].isEnabled());
    EXPECT_FALSE(face.knobs[1].isEnabled());
    setParameter(*processor, "second", 1.0f);
    face.timerCallback();
    EXPECT_FLOAT_EQ(face.plates[AmpB].getAlpha(), 1.0f);
    EXPECT_TRUE(face.knobs[1].isEnabled());
    EXPECT_TRUE(face.secondFoot.getToggleState());

    // Two players with split on: no spread.
    setParameter(*processor, "second", 2.0f);
    setParameter(*processor, "split", 1.0f);
    face.timerCallback();
    EXPECT_FALSE(face.knobs[1].isEnabled());
    setParameter(*processor, "split", 0.0f);
    face.timerCallback();
    EXPECT_TRUE(face.knobs[1].isEnabled());

    // Without an amp nothing is live.
    processor->clearSlot(AmpA);
    face.timerCallback();
    EXPECT_FALSE(face.knobs[0].isEnabled());
    EXPECT_FALSE(face.gateChip.live);
    EXPECT_FALSE(face.ampTiles[0].isVisible());
    EXPECT_TRUE(face.toneFaders[0].isVisible());
    EXPECT_FALSE(face.toneFaders[0].isEnabled());
}

//======================================================================================================================
// The second-guitarist menu

TEST_F(AmpScreenTest, WhichMenuRowsAreLive)
{
    Face face(*processor, vantrelSkin());
    auto& menu = *face.secondMenu;
    const auto live = [&]
    {
        menu.refreshLive();
        std::string rows;
        for (const auto& knob : menu.knobs)
            rows += knob.isEnabled() ? '1' : '0';
        return rows + (menu.splitChip.isEnabled() ? "+split" : "");
    };
    setParameter(*processor, "second", 0.0f);
    EXPECT_EQ(live(), "000000001");
    setParameter(*processor, "second", 1.0f);
    EXPECT_EQ(live(), "000000011");
    setParameter(*processor, "second", 2.0f);
    setParameter(*processor, "auto", 0.0f);
    EXPECT_EQ(live(), "111111111+split");
    setParameter(*processor, "auto", 0.3f);
    EXPECT_EQ(live(), "000000111+split");

    ClockedProcessor mono;
    mono.setPlayConfigDetails(1, 1, 48000.0, 512);
    mono.prepareToPlay(48000.0, 512);
    ASSERT_TRUE(mono.isMonoOutput());
    setParameter(mono, "second", 2.0f);
    Face single(mono, vantrelSkin());
    single.secondMenu->refreshLive();
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(single.secondMenu->knobs[(size_t)i].isEnabled()) << i;
    EXPECT_TRUE(single.secondMenu->knobs[8].isEnabled());
}

TEST_F(AmpScreenTest, DoorTextsAndTheMenuHook)
{
    setParameter(*processor, "second", 2.0f);
    setParameter(*processor, "time", 12.0f);
    setParameter(*processor, "feel", 0.0f);
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    EXPECT_EQ(face.doorButton.label, juce::String::fromUTF8("12 MS BEHIND \xc2\xb7 LOCKED  \xe2\x80\xba"));
    face.setSize(390, 844);
    EXPECT_EQ(face.doorButton.label, juce::String::fromUTF8("12 MS \xe2\x80\xba"));
    setParameter(*processor, "second", 1.0f);
    face.timerCallback();
    EXPECT_EQ(face.doorButton.label, juce::String::fromUTF8("RIG \xe2\x80\xba"));

    ScopedVariable menu("TOLVANE_VANTREL_MENU", "");
    Face withMenu(*processor, vantrelSkin());
    EXPECT_TRUE(withMenu.secondMenu->isVisible());
    auto skin = vantrelSkin();
    skin.secondRig = false;
    Face without(*processor, skin);
    EXPECT_EQ(without.secondMenu, nullptr);

    EXPECT_FALSE(withMenu.secondMenu->splitChip.plainPill);
    auto board = std::make_unique<SlotProcessor>(VantrelProcessor::Edition::board);
    Face boardFace(*board, vantrelSkin());
    EXPECT_TRUE(boardFace.secondMenu->splitChip.plainPill) << "the board's chips are plain pills";
    EXPECT_FALSE(boardFace.secondMenu->isVisible()) << "the board reads no hooks";
}

TEST_F(AmpScreenTest, MenuValueTexts)
{
    using vantrel_ui::SecondMenu;
    struct Case
    {
        int row;
        double value;
        const char* text;
    };
    for (const auto& c :
         {Case{0, 20.0, "20 ms behind"}, Case{0, 12.5, "12.5 ms behind"}, Case{0, 0.0, "0 ms behind"},
          Case{1, 0.04, "locked to you"}, Case{1, 3.0, "3.0 ms"}, Case{2, 0.0, "in tune"}, Case{3, 1.5, "1.5 dB"},
          Case{4, -1.5, "-1.5 dB softer"}, Case{4, 2.0, "+2.0 dB harder"}, Case{4, 0.01, "as you"},
          Case{5, 0.004, "as you"}, Case{5, -0.25, "25% rounder"}, Case{5, 0.5, "50% brighter"}, Case{6, 0.3, "30%"},
          Case{7, -0.04, "0.0 dB"}, Case{7, 0.06, "+0.1 dB"}, Case{7, -3.0, "-3.0 dB"}, Case{8, 0.5, "50"}})
        EXPECT_EQ(SecondMenu::valueText(c.row, c.value), c.text) << c.row << " at " << c.value;
}

TEST_F(AmpScreenTest, TypingIntoTheMenuAndClosingIt)
{
    setParameter(*processor, "second", 2.0f);
    Face face(*processor, vantrelSkin());
    face.setSize(1280, 760);
    face.doorButton.onClick();
    auto& menu = *face.secondMenu;
    ASSERT_TRUE(menu.isVisible());

    const auto type = [&](int row, const juce::String& text)
    {
        menu.openTyped(row);
        ASSERT_NE(face.typeIn, nullptr);
        face.typeIn->setText(text);
        face.closeTypeIn(true);
    };
    type(8, "40");
    EXPECT_NEAR(plain(*processor, "mix"), 0.4f, 1e-4f);
    type(5, "-30");
    EXPECT_NEAR(plain(*processor, "pickup"), -0.3f, 1e-4f);
    type(5, "-500");
    EXPECT_NEAR(plain(*processor, "pickup"), -1.0f, 1e-4f) << "clamped to the range";

    // A dead row's value text opens nothing; a live one opens the box with the value in percent.
    setParameter(*processor, "second", 1.0f);
    menu.refreshLive();
    menu.openTyped(0);
    EXPECT_EQ(face.typeIn, nullptr);
    menu.openTyped(8);
    ASSERT_NE(face.typeIn, nullptr);
    EXPECT_EQ(face.typeIn->getText(), "40");
    face.closeTypeIn(false);

    const auto press = [&](juce::Point<float> at)
    {
        menu.mouseDown(tolvane::test::mouseAt(menu, at, {}));
    };
    press(menu.panel.getCentre());
    EXPECT_TRUE(menu.isVisible());
    press({2, 2});
    EXPECT_FALSE(menu.isVisible());

    // The menu moves with the layout's origin; knobs keep their sizes.
    const auto wideKnob = menu.knobs[0].getBounds();
    face.setSize(390, 844);
    EXPECT_EQ(menu.knobs[0].getWidth(), wideKnob.getWidth());
    EXPECT_EQ(menu.knobs[0].getX() - wideKnob.getX(), (int)(face.layout().spotsOrigin.x - 450.0f));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

} // namespace
