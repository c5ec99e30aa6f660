// The acknowledgements viewer: panel geometry, the wrap rule, the lines drawn for a clip, loading once with the
// scroll position kept, closing, and a picture on the real text.
#include "board/Acknowledgements.h"
#include "board/BoardData.h"
#include "tests/board/face/FaceSupport.h"

namespace
{
using namespace board::test;
using board::Acknowledgements;

TEST(Acknowledgements, PanelGeometry)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> panel, done, viewport;
    };
    for (const Case& c : {Case{1280, 800, {160, 80, 960, 640}, {1048, 88, 64, 28}, {178, 124, 924, 580}},
                          Case{880, 550, {110, 55, 660, 440}, {698, 63, 64, 28}, {128, 99, 624, 380}},
                          Case{100, 100, {24, 24, 52, 52}, {32, 32, 36, 28}, {42, 68, 16, 0}}})
    {
        Acknowledgements a;
        a.setSize(c.w, c.h);
        EXPECT_EQ(a.panel(), c.panel) << c.w;
        EXPECT_EQ(a.done.getBounds(), c.done) << c.w;
        EXPECT_EQ(a.viewport.getBounds(), c.viewport) << c.w;
    }
}

TEST(Acknowledgements, WrapTable)
{
    const juce::String x300 = juce::String::repeatedString("x", 300);
    struct Case
    {
        juce::String line;
        int cols;
        juce::StringArray out;
    };
    const std::vector<Case> cases = {
        {"0123456789", 10, {"0123456789"}},                                 // exactly cols: one line
        {"012345678 ", 10, {"012345678 "}},                                 // at most cols: unchanged
        {"0123456789 ", 10, {"0123456789", ""}},                            // cols + 1 ending in a space
        {"alpha beta gamma", 10, {"alpha beta", "gamma"}},                  // the break's space dropped
        {"alpha   beta gamma delta", 10, {"alpha", "beta gamma", "delta"}}, // every space at a break dropped
        {"    indented words here", 12, {"    indented", "words here"}},    // indentation on the first line only
        {" abcdefghijklmno", 10, {" abcdefghi", "jklmno"}},                 // a space only at 0: cut hard
        {"", 20, {""}},                                                     // empty lines kept
        {x300, 20, {}},                                                     // filled below
    };
    for (const auto& c : cases)
    {
        auto expected = c.out;
        if (c.line == x300)
            for (int i = 0; i < 15; ++i)
                expected.add(juce::String::repeatedString("x", 20));
        EXPECT_EQ(Acknowledgements::wrap(juce::StringArray(c.line), c.cols), expected) << c.line;
    }
    EXPECT_EQ(Acknowledgements::wrap(juce::StringArray("a", "", "b"), 20), juce::StringArray("a", "", "b"));
}

TEST(Acknowledgements, LinesDrawnForAClip)
{
    struct Case
    {
        int top, height, lineHeight, count, first, last;
    };
    for (const auto& c : {Case{0, 100, 15, 1000, 0, 7}, Case{300, 150, 15, 1000, 19, 30},
                          Case{300, 150, 15, 25, 19, 24}, Case{2, 3, 15, 10, 0, 1}})
    {
        const auto r = Acknowledgements::visibleLines(c.top, c.height, c.lineHeight, c.count);
        EXPECT_EQ(r.getStart(), c.first) << c.top << " " << c.height;
        EXPECT_EQ(r.getEnd(), c.last) << c.top << " " << c.height;
    }
}

TEST(Acknowledgements, LoadsOnceAndKeepsItsPlace)
{
    juce::Component parent;
    parent.setSize(1280, 800);
    Acknowledgements a;
    a.setBounds(parent.getLocalBounds());
    parent.addChildComponent(a);
    EXPECT_EQ(a.text(), nullptr);
    EXPECT_EQ(a.wrapColumns(), -1);

    a.setVisible(true);
    ASSERT_NE(a.text(), nullptr);
    EXPECT_EQ(a.loads, 1);
    EXPECT_GE(a.wrapColumns(), 20);
    const auto lines = a.displayLines();
    EXPECT_GT(lines.size(), 40);
    for (const auto& line : lines)
        EXPECT_LE(line.length(), a.wrapColumns());
    EXPECT_EQ(a.viewport.getViewPositionY(), 0);
    EXPECT_EQ(a.text()->getWidth(), a.viewport.getMaximumVisibleWidth());

    a.viewport.setViewPosition(0, 240);
    a.setVisible(false);
    a.setVisible(true);
    EXPECT_EQ(a.loads, 1) << "not reloaded";
    EXPECT_EQ(a.viewport.getViewPositionY(), 240);

    const int columns = a.wrapColumns();
    a.setBounds(0, 0, 1280, 780); // the height alone changes nothing in the wrap
    EXPECT_EQ(a.wrapColumns(), columns);
    a.setBounds(0, 0, 200, 300); // too narrow: still 20 columns
    EXPECT_EQ(a.wrapColumns(), 20);
}

TEST(Acknowledgements, EscapeDoneAndTheSurroundClose)
{
    Acknowledgements a;
    a.setSize(1280, 800);
    int closes = 0;
    a.onClose = [&] { ++closes; };
    EXPECT_FALSE(a.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(a.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);
    a.done.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(closes, 2);
    a.mouseUp(mouse(a, {20, 20}, {20, 20}));
    EXPECT_EQ(closes, 3);
    // A click on the text lands on the text component, not on the viewer.
    EXPECT_NE(a.getComponentAt(600, 400), &a);
}

TEST(Acknowledgements, PictureOnTheRealText)
{
    ASSERT_GT(BoardData::ACKNOWLEDGEMENTS_txtSize, 0);
    juce::Component parent;
    parent.setSize(1280, 800);
    Acknowledgements a;
    a.setBounds(parent.getLocalBounds());
    parent.addChildComponent(a);
    a.setVisible(true);
    writePicture(snapshot(a), "acknowledgements");
}

} // namespace
