// The board editor: the canvas mapping and every child's place at three window sizes, the drop cells and the swap
// rule, the house chain, the tuner hint's first-run flow, and pictures of the whole board.
#include "board/BoardEditor.h"
#include "board/BoardPedals.h"
#include "tests/board/face/FaceSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <memory>

namespace
{
using namespace board::test;
using board::BoardEditor;
using board::BoardProcessor;
using tolvane::test::ScopedEnvironment;

using BoardEditorTest = BoardFaceTest;

TEST_F(BoardEditorTest, ChildrenSitOnTheCanvasAtEverySize)
{
    struct Case
    {
        int w, h;
        float scale;
        juce::Point<float> origin;
        juce::Rectangle<int> slot0;
        juce::Rectangle<int> chip;
    };
    for (const Case& c : {Case{1280, 800, 8.0f / 7.0f, {0.0f, 0.0f}, {176, 75, 174, 309}, {896, 741, 73, 32}},
                          Case{880, 550, 0.7857143f, {0.0f, 0.0f}, {121, 52, 119, 212}, {616, 510, 50, 22}},
                          Case{1400, 800, 8.0f / 7.0f, {60.0f, 0.0f}, {236, 75, 174, 309}, {}}})
    {
        SCOPED_TRACE(c.w);
        BoardProcessor processor;
        auto editor = make(processor, c.w, c.h);
        EXPECT_NEAR(editor->canvasScale, c.scale, 1e-6);
        EXPECT_NEAR(editor->canvasOrigin.x, c.origin.x, 1e-4);
        EXPECT_NEAR(editor->canvasOrigin.y, c.origin.y, 1e-4);
        EXPECT_EQ(editor->tiles[0]->getBounds(), c.slot0);
        if (!c.chip.isEmpty())
        {
            EXPECT_EQ(editor->updateChip.getBounds(), c.chip);
        }
        if (c.w != 1280)
            continue;
        EXPECT_EQ(editor->tiles[4]->getBounds(), juce::Rectangle<int>(930, 405, 174, 309));
        EXPECT_EQ(editor->tiles[7]->getBounds(), juce::Rectangle<int>(176, 405, 174, 309));
        EXPECT_EQ(editor->inJack.getBounds(), juce::Rectangle<int>(38, 186, 88, 88));
        EXPECT_EQ(editor->ampTile.getBounds(), juce::Rectangle<int>(30, 297, 105, 180));
        EXPECT_EQ(editor->tunerCoach.getBounds(), juce::Rectangle<int>(107, 175, 378, 286));
        EXPECT_EQ(editor->micNotice.getBounds(), juce::Rectangle<int>(400, 275, 480, 203));
        EXPECT_EQ(editor->housePill.getBounds(), juce::Rectangle<int>(544, 738, 192, 39));
        ASSERT_NE(editor->masterFader, nullptr);
        EXPECT_EQ(editor->masterFader->getBounds(), juce::Rectangle<int>(1129, 75, 137, 706));
    }
}

TEST_F(BoardEditorTest, DemonstrationUpdateShowsTheChipAndAResultCarriesTheBoardsSnooze)
{
    {
        ScopedEnvironment demo{"QUORREL_BOARD_UPDATE_CHIP", "1"};
        BoardProcessor processor;
        auto editor = make(processor);
        EXPECT_TRUE(editor->updateChip.isVisible());
        EXPECT_EQ(editor->updateChip.info.version, "1.2.1");
    }
    BoardProcessor processor;
    auto editor = make(processor);
    EXPECT_FALSE(editor->updateChip.isVisible());
    // A real result is handed over with the board's own snooze.
    tolvane::UpdateInfo info;
    info.available = true;
    info.version = "2.0.0";
    editor->showUpdate(info);
    EXPECT_TRUE(editor->updateChip.isVisible());
    EXPECT_TRUE(static_cast<bool>(editor->updateChip.onSnooze));
}

TEST_F(BoardEditorTest, DropCellsMeetWithoutGapAndBordersBelongRightAndDown)
{
    BoardProcessor processor;
    auto editor = make(processor);
    const float s = editor->canvasScale;
    // Cell 1's hit rectangle starts where cell 0's ends; cell 4's where cell 0's bottom ends.
    const float border = (154.0f + 220.0f) * s - 34.0f * s;
    EXPECT_EQ(editor->hitCell({border, 200.0f}), 1);
    EXPECT_EQ(editor->hitCell({border - 0.25f, 200.0f}), 0);
    const float lower = (66.0f + 288.0f) * s - 9.0f * s;
    EXPECT_EQ(editor->hitCell({300.0f, lower}), 4);
    EXPECT_EQ(editor->hitCell({5.0f, 5.0f}), -1);

    auto& tile = *editor->tiles[2];
    editor->dragTo(tile, {300, 200});
    EXPECT_EQ(editor->dropCell, 0);
    editor->dragTo(tile, {310, 210});
    EXPECT_EQ(editor->dropCell, 0);
    editor->dragTo(tile, {5, 5});
    EXPECT_EQ(editor->dropCell, -1);
}

TEST_F(BoardEditorTest, DropSwapsTwoSlotsAndPinnedPedalsStay)
{
    BoardProcessor processor;
    auto editor = make(processor);
    // Pedal 2 dropped on the bottom-left cell (slot 7, pedal 7).
    editor->dragTo(*editor->tiles[2], {300, 500});
    EXPECT_EQ(editor->dropCell, 4);
    editor->dropAt(*editor->tiles[2], {300, 500});
    EXPECT_EQ(editor->dropCell, -1);
    EXPECT_EQ(processor.currentOrder(), (std::array<int, 8>{0, 1, 7, 3, 4, 5, 6, 2}));
    EXPECT_EQ(editor->tiles[2]->getBounds(), juce::Rectangle<int>(176, 405, 174, 309));
    EXPECT_EQ(editor->tiles[7]->getBounds(), editor->toWindow(594, 66, 152, 270));

    // Outside every cell: nothing changes.
    editor->dropAt(*editor->tiles[0], {5, 5});
    EXPECT_EQ(processor.currentOrder(), (std::array<int, 8>{0, 1, 7, 3, 4, 5, 6, 2}));

    // Onto a pinned pedal: nothing changes.
    processor.parameters.state.setProperty("pinned", "00010000", nullptr);
    ASSERT_TRUE(processor.isPinned(3));
    {
        editor->dropAt(*editor->tiles[0], editor->tiles[3]->getBounds().getCentre());
        EXPECT_EQ(processor.currentOrder(), (std::array<int, 8>{0, 1, 7, 3, 4, 5, 6, 2}));
    }
}

TEST_F(BoardEditorTest, HouseChainRestoresTheIdentity)
{
    BoardProcessor processor;
    auto editor = make(processor);
    processor.setOrder({7, 6, 5, 4, 3, 2, 1, 0});
    editor->houseChain();
    EXPECT_EQ(processor.currentOrder(), (std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(editor->tiles[0]->getBounds(), juce::Rectangle<int>(176, 75, 174, 309));
}

TEST_F(BoardEditorTest, FirstRunHintStaysUntilTheTunerOpensAndIsNotShownAgain)
{
    {
        BoardProcessor processor;
        auto editor = make(processor);
        ASSERT_TRUE(editor->tunerCoach.isVisible());
        EXPECT_TRUE(editor->tunerCoach.firstRun);
        editor->inJack.onHover(true);
        editor->inJack.onHover(false);
        EXPECT_TRUE(editor->tunerCoach.isVisible()) << "hovering never hides the first-run hint";
        EXPECT_TRUE(editor->tunerCoach.firstRun);
        editor->openTuner();
        EXPECT_FALSE(editor->tunerCoach.isVisible());
        EXPECT_TRUE(editor->tunerSheet.isVisible());
        EXPECT_TRUE(processor.settings()->getBoolValue("tunerCoachSeen"));
        editor->tunerSheet.close();
    }
    BoardProcessor processor;
    auto editor = make(processor);
    EXPECT_FALSE(editor->tunerCoach.isVisible());
    editor->inJack.onHover(true);
    EXPECT_TRUE(editor->tunerCoach.isVisible());
    EXPECT_FALSE(editor->tunerCoach.firstRun);
    editor->inJack.onHover(false);
    EXPECT_FALSE(editor->tunerCoach.isVisible());
}

TEST_F(BoardEditorTest, PicturesOfTheBoardWithEveryPedalOffAndOn)
{
    ScopedEnvironment noCoach{"QUORREL_BOARD_COACH", "0"};
    BoardProcessor processor;
    auto editor = make(processor);
    const auto off = editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f);
    EXPECT_EQ(off.getWidth(), 2560);
    EXPECT_EQ(off.getHeight(), 1600);
    writePicture(off, "quorrel-board-off");
    for (const auto& pedal : board::kPedals)
        if (auto* on = processor.parameters.getParameter(juce::String(pedal.id) + "_on"))
            on->setValueNotifyingHost(1.0f);
    // The tiles follow their switches on their own poll; let it run once.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
    const auto on = editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f);
    writePicture(on, "quorrel-board-on");
    // The board's surface at its centre is cork, not the dark surround.
    const auto centre = off.getPixelAt(1280, 640);
    EXPECT_GT(centre.getRed() + centre.getGreen(), 60);
}

} // namespace

namespace
{
void setRaw(BoardProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

TEST_F(BoardEditorTest, FakeBuiltinMicWithTheFuzzOnShowsTheNoticeUntilClosedOrAllowed)
{
    ScopedEnvironment fake{"QUORREL_BOARD_FAKE_BUILTIN_MIC", "1"};
    ScopedEnvironment noCoach{"QUORREL_BOARD_COACH", "0"};
    BoardProcessor processor;
    setRaw(processor, juce::String(board::kPedals[1].id) + "_on", 1.0f);
    auto editor = make(processor);
    EXPECT_TRUE(editor->fakeBuiltinMic);
    EXPECT_TRUE(processor.micBlock.load());
    ASSERT_TRUE(editor->micNotice.isVisible()) << "shown by the first run at construction";
    EXPECT_TRUE(editor->micNotice.message.startsWith("Harnet is a high-gain pedal"));
    EXPECT_EQ(editor->micNotice.getBounds(), juce::Rectangle<int>(400, 275, 480, 203));
    writePicture(editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f), "quorrel-micblock");

    // The corner close hides the card; the input stays blocked; the card returns with the next danger.
    editor->micNotice.onClose();
    EXPECT_FALSE(editor->micNotice.isVisible());
    EXPECT_TRUE(processor.micBlock.load());
    setRaw(processor, juce::String(board::kPedals[1].id) + "_on", 0.0f);
    editor->micGuardTick();
    EXPECT_FALSE(editor->micNoticeClosed);
    setRaw(processor, juce::String(board::kPedals[1].id) + "_on", 1.0f);
    editor->micGuardTick();
    EXPECT_TRUE(editor->micNotice.isVisible());

    // The amp joining the fuzz turns the message plural at the next run.
    ASSERT_TRUE(processor.amp->load(juce::File((tolvane::test::testdataDir() / "models" / "BossWN-nano.nam").string()),
                                    vantrel::AmpA));
    if (auto* engaged = processor.amp->parameterTree().getParameter("engaged"))
        engaged->setValueNotifyingHost(1.0f);
    editor->micGuardTick();
    EXPECT_TRUE(editor->micNotice.message.startsWith("Harnet and Vantrel are high-gain pedals"))
        << editor->micNotice.message;

    // "USE THE MIC ANYWAY" lets the input through and hides the card; the fake check never clears the choice.
    editor->micNotice.onUseAnyway();
    EXPECT_TRUE(processor.micBlockOverride.load());
    EXPECT_FALSE(editor->micNotice.isVisible());
    for (int i = 0; i < 8; ++i)
        editor->micGuardTick();
    EXPECT_FALSE(editor->micNotice.isVisible());
}

TEST_F(BoardEditorTest, TheNoticeOpensOverATileDraggedBefore)
{
    ScopedEnvironment fake{"QUORREL_BOARD_FAKE_BUILTIN_MIC", "1"};
    ScopedEnvironment noCoach{"QUORREL_BOARD_COACH", "0"};
    BoardProcessor processor;
    auto editor = make(processor);
    ASSERT_FALSE(editor->micNotice.isVisible()) << "nothing high-gain is on yet";

    // The tile in slot 1 lies under the notice's place; a drag brings it to the front, and it stays there after
    // dropping back on its own slot.
    auto& tile = *editor->tiles[1];
    ASSERT_TRUE(tile.getBounds().intersects(juce::Rectangle<int>(400, 275, 480, 203)));
    const juce::Point<float> grab{80.0f, 200.0f};
    tile.mouseDown(mouse(tile, grab, grab));
    tile.mouseDrag(mouse(tile, grab.translated(30.0f, 40.0f), grab, true));
    tile.mouseUp(mouse(tile, grab.translated(2.0f, 1.0f), grab, true));
    const auto order = [&](const juce::Component& c) { return editor->getIndexOfChildComponent(&c); };
    ASSERT_GT(order(tile), order(editor->micNotice)) << "the dragged tile now sits above the hidden notice";

    setRaw(processor, juce::String(board::kPedals[1].id) + "_on", 1.0f);
    editor->micGuardTick();
    ASSERT_TRUE(editor->micNotice.isVisible());
    EXPECT_GT(order(editor->micNotice), order(tile));
    EXPECT_FALSE(editor->micNotice.hasKeyboardFocus(true));
    const auto picture = editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f);
    writePicture(picture, "quorrel-micblock-over-dragged-tile");
    // The notice's own dark card, not the tile's art, at a point inside both (clear of the card's lettering).
    const juce::Point<int> inside{tile.getX() + 4, editor->micNotice.getY() + 7};
    ASSERT_TRUE(editor->micNotice.getBounds().contains(inside) && tile.getBounds().contains(inside));
    EXPECT_LT(picture.getPixelAt(2 * inside.x, 2 * inside.y).getBrightness(), 0.2f);
}

TEST_F(BoardEditorTest, FakeNoBuiltinMicAndTheHostedBoardNeverShowTheNotice)
{
    for (const char* value : {"0", static_cast<const char*>(nullptr)})
    {
        ScopedEnvironment fake{"QUORREL_BOARD_FAKE_BUILTIN_MIC", value};
        BoardProcessor processor;
        processor.micBlock.store(true);
        setRaw(processor, juce::String(board::kPedals[1].id) + "_on", 1.0f);
        auto editor = make(processor);
        EXPECT_FALSE(processor.micBlock.load()) << (value != nullptr ? value : "hosted");
        EXPECT_FALSE(editor->micNotice.isVisible());
    }
}

} // namespace

namespace
{
TEST_F(BoardEditorTest, PaintingTheBoardTheDropFrameAndThePill)
{
    ScopedEnvironment noCoach{"QUORREL_BOARD_COACH", "0"};
    BoardProcessor processor;
    auto editor = make(processor);
    ASSERT_TRUE(editor->cork.isValid());
    // The board picture covers the board rectangle: k = max(1064 / iw, 684 / ih).
    const float k = std::max(1064.0f / static_cast<float>(editor->cork.getWidth()),
                             684.0f / static_cast<float>(editor->cork.getHeight()));
    EXPECT_EQ(editor->cork.getWidth(), 1216);
    EXPECT_EQ(editor->cork.getHeight(), 832);
    EXPECT_FLOAT_EQ(k, 0.875f);

    // The board spans window pixels (32, 9.14) to (1248, 790.86): outside it only the dark surround shows.
    const auto plain = editor->createComponentSnapshot(editor->getLocalBounds(), false, 1.0f);
    const auto surround = plain.getPixelAt(10, 400);
    EXPECT_LT(surround.getRed(), 0x30);
    const auto inside = plain.getPixelAt(40, 600);
    EXPECT_NE(inside, surround);

    // Cell 5's frame: canvas (369, 349, 162, 280), i.e. its top edge at window y 349 * 8 / 7 = 398.9.
    const auto frameAt =
        juce::Point<int>(juce::roundToInt(450.0f * 8.0f / 7.0f), juce::roundToInt(349.0f * 8.0f / 7.0f));
    const auto before = plain.getPixelAt(frameAt.x, frameAt.y);
    editor->dropCell = 5;
    const auto framed = editor->createComponentSnapshot(editor->getLocalBounds(), false, 1.0f);
    EXPECT_NE(framed.getPixelAt(frameAt.x, frameAt.y), before);
    editor->dropCell = -1;
    const auto unframed = editor->createComponentSnapshot(editor->getLocalBounds(), false, 1.0f);
    EXPECT_EQ(unframed.getPixelAt(frameAt.x, frameAt.y), before);

    EXPECT_NEAR(board::HousePill::labelHeight(39.0f), 15.96f, 1e-4);
    EXPECT_NEAR(board::HousePill::labelHeight(27.0f), 10.92f, 1e-4);
    EXPECT_FLOAT_EQ(board::HousePill::labelHeight(10.0f), 9.0f);
}
} // namespace

namespace
{
/** The board's state as a block, to compare before and after a snapshot run. */
juce::MemoryBlock stateOf(BoardProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

TEST_F(BoardEditorTest, SnapshotHooksChooseWhatIsShownAndLeaveTheStateAsItWas)
{
    const auto folder = juce::File(tolvane::test::outputFolder("quorrel").string());
    struct Case
    {
        const char* engage;
        const char* focus;
        const char* tuner;
        const char* name;
    };
    for (const Case& c :
         {Case{"9", nullptr, nullptr, "quorrel-board.png"}, Case{"1", "abc", nullptr, "quorrel-focus-pherrin.png"},
          Case{nullptr, "vantrel", "1", "quorrel-focus-vantrel.png"}, Case{nullptr, nullptr, "1", "quorrel-tuner.png"}})
    {
        SCOPED_TRACE(c.name);
        ScopedEnvironment snapshot{"QUORREL_BOARD_SNAPSHOT", folder.getFullPathName().toStdString()};
        ScopedEnvironment engage{"QUORREL_BOARD_ENGAGE", c.engage};
        ScopedEnvironment focus{"QUORREL_BOARD_FOCUS", c.focus};
        ScopedEnvironment tuner{"QUORREL_BOARD_TUNER", c.tuner};
        ScopedEnvironment hz{"QUORREL_BOARD_TUNER_HZ", "110"};
        ScopedEnvironment coach{"QUORREL_BOARD_COACH", "0"};
        BoardProcessor processor;
        const auto before = stateOf(processor);
        auto editor = make(processor);
        if (c.engage != nullptr && juce::String(c.engage) == "1")
        {
            EXPECT_GT(processor.parameters.getRawParameterValue(juce::String(board::kPedals[1].id) + "_on")->load(),
                      0.5f);
        }
        if (c.engage != nullptr && juce::String(c.engage) == "9")
        {
            EXPECT_EQ(stateOf(processor), before) << "an engage outside 0..7 changes nothing";
        }
        const auto run = editor->snapshotRun();
        ASSERT_NE(run.state, nullptr);
        const auto name = editor->prepareSnapshot(run);
        EXPECT_EQ(name, c.name);
        if (run.ampFocus || run.tuner)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        ASSERT_TRUE(editor->captureSnapshot(run, name));
        EXPECT_TRUE(folder.getChildFile(name).existsAsFile());
        EXPECT_EQ(stateOf(processor), before) << "the run restores the state";
        if (editor->tunerSheet.isVisible())
            editor->tunerSheet.close();
    }
}

TEST_F(BoardEditorTest, RelativeSnapshotFolderWritesNothing)
{
    ScopedEnvironment snapshot{"QUORREL_BOARD_SNAPSHOT", "relative-pictures"};
    BoardProcessor processor;
    auto editor = make(processor);
    const auto run = editor->snapshotRun();
    EXPECT_FALSE(editor->captureSnapshot(run, editor->prepareSnapshot(run)));
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("relative-pictures").exists());
}

TEST_F(BoardEditorTest, AmpHookLoadsAFileIgnoresAFolderAndEmptiesWithADash)
{
    const auto model = tolvane::test::testdataDir() / "models" / "BossWN-nano.nam";
    BoardProcessor processor;
    {
        ScopedEnvironment amp{"QUORREL_BOARD_AMP", model.string()};
        auto editor = make(processor);
        EXPECT_TRUE(processor.amp->slotHasModel(vantrel::AmpA)) << "loaded by path outside snapshot mode";
    }
    {
        ScopedEnvironment amp{"QUORREL_BOARD_AMP", model.parent_path().string()};
        auto editor = make(processor);
        EXPECT_TRUE(processor.amp->slotHasModel(vantrel::AmpA)) << "a folder is not loaded and changes nothing";
    }
    ScopedEnvironment amp{"QUORREL_BOARD_AMP", "-"};
    auto editor = make(processor);
    EXPECT_FALSE(processor.amp->slotHasModel(vantrel::AmpA));
}

TEST_F(BoardEditorTest, CoachHookShowsTheFirstRunHintForItsPicture)
{
    ScopedEnvironment coach{"QUORREL_BOARD_COACH", "1"};
    BoardProcessor processor;
    processor.saveSetting("tunerCoachSeen", true);
    auto editor = make(processor);
    EXPECT_TRUE(editor->tunerCoach.isVisible());
    EXPECT_TRUE(editor->tunerCoach.firstRun);
    writePicture(editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f), "quorrel-coach");
}
} // namespace

namespace
{
TEST_F(BoardEditorTest, SnapshotDriverPendingWhenTheEditorGoesDoesNothing)
{
    const auto folder = juce::File(tolvane::test::outputFolder("quorrel").string()).getChildFile("gone");
    folder.deleteRecursively();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ScopedEnvironment snapshot{"QUORREL_BOARD_SNAPSHOT", folder.getFullPathName().toStdString()};
    ScopedEnvironment engage{"QUORREL_BOARD_ENGAGE", "4"};
    BoardProcessor processor;
    const bool onBefore =
        processor.parameters.getRawParameterValue(juce::String(board::kPedals[4].id) + "_on")->load() > 0.5f;
    make(processor).reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1800);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0) << "no picture of a board that is gone";
    EXPECT_FALSE(onBefore);
}
} // namespace
