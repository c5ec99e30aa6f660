// The amp faces inside the board stay silent: with the snapshot folder and an amp start-up hook set (here, before
// anything reads them) a tile lives two seconds under the message loop, writes no picture, does not quit, and its
// card is a picture of the face.
#include "board/BoardVantrel.h"
#include "tests/board/face/FaceSupport.h"

#include <cstdlib>

namespace
{
using namespace board::test;

const juce::File kFolder = juce::File(tolvane::test::outputFolder("quorrel").string()).getChildFile("amp-tile-hooks");
const bool kSet = []
{
    kFolder.deleteRecursively();
    kFolder.createDirectory();
    return ::setenv("TOLVANE_SNAPSHOT_DIR", kFolder.getFullPathName().toRawUTF8(), 1) == 0 &&
           ::setenv("TOLVANE_VANTREL_AMPSCREEN", "1", 1) == 0 && ::setenv("TOLVANE_VANTREL_MENU", "1", 1) == 0;
}();

TEST(AmpTileHooks, TheTileFaceWritesNothingAndDoesNotQuit)
{
    ASSERT_TRUE(kSet);
    board::BoardProcessor processor;
    board::AmpTile tile(processor);
    tile.setSize(105, 180);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2000);
    EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_EQ(kFolder.getNumberOfChildFiles(juce::File::findFiles), 0);
    ASSERT_TRUE(tile.card.isValid());
    EXPECT_GT(tile.renders, 1) << "the first tick's change rendered again";
    int lit = 0;
    for (int y = 0; y < tile.card.getHeight(); y += 4)
        for (int x = 0; x < tile.card.getWidth(); x += 4)
            lit += tile.card.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT(lit, 100);
}

} // namespace
