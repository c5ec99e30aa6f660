#include "amp/looks/Clickable.h"
#include "framework/cursor/Cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace vantrel_ui;

bool clickable(juce::Component& c)
{
    return static_cast<bool>(c.getProperties()[tolvane::kClickable]);
}

TEST(Pointable, MarksAndFollowsEnablement)
{
    juce::Component parent, child;
    parent.addAndMakeVisible(child);

    pointable(child, true);
    EXPECT_TRUE(clickable(child));
    EXPECT_EQ(child.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    // A disabled parent: still marked, but the arrow.
    parent.setEnabled(false);
    pointable(child, true);
    EXPECT_TRUE(child.getProperties().contains(tolvane::kClickable));
    EXPECT_TRUE(clickable(child));
    EXPECT_EQ(child.getMouseCursor(), juce::MouseCursor());

    parent.setEnabled(true);
    pointable(child, false);
    EXPECT_FALSE(clickable(child));
    EXPECT_EQ(child.getMouseCursor(), juce::MouseCursor());
}

struct HitAreasTest : ::testing::Test
{
    juce::Component parent;
    HitAreas areas;
    std::vector<int> clicks = std::vector<int>(8, 0);

    std::vector<HitAreas::Spot> spots(int n, int actionBase)
    {
        std::vector<HitAreas::Spot> result;
        for (int i = 0; i < n; ++i)
            result.push_back({"row " + juce::String(i), {10.0f * (float)i, 20.5f, 9.5f, 3.5f}, [this, i, actionBase] {
                                  clicks[(size_t)i] += actionBase;
                              }});
        return result;
    }

    int visibleHits() const
    {
        int n = 0;
        for (const auto& hit : areas.hits)
            n += hit->isVisible() ? 1 : 0;
        return n;
    }
};

TEST_F(HitAreasTest, GrowsHidesAndShowsAgain)
{
    parent.setBounds(0, 0, 400, 300);
    areas.set(parent, spots(8, 1));
    ASSERT_EQ(areas.hits.size(), 8u);
    EXPECT_EQ(parent.getNumChildComponents(), 8);
    EXPECT_EQ(visibleHits(), 8);

    auto& third = *areas.hits[3];
    EXPECT_EQ(third.getButtonText(), "row 3");
    EXPECT_EQ(third.getName(), "row 3");
    EXPECT_EQ(third.getTitle(), "row 3");
    // Halves to even: 20.5 -> 20, 9.5 -> 10, 3.5 -> 4.
    EXPECT_EQ(third.getBounds(), juce::Rectangle<int>(30, 20, 10, 4));
    EXPECT_TRUE(clickable(third));
    EXPECT_FALSE(third.getWantsKeyboardFocus());
    EXPECT_TRUE(third.onClick == nullptr) << "the button's own callback is never used";

    third.clicked();
    EXPECT_EQ(clicks[3], 1);

    // Five spots: the other three stay as hidden children without actions.
    areas.set(parent, spots(5, 10));
    EXPECT_EQ(areas.hits.size(), 8u);
    EXPECT_EQ(parent.getNumChildComponents(), 8);
    EXPECT_EQ(visibleHits(), 5);
    for (size_t i = 5; i < 8; ++i)
    {
        EXPECT_FALSE(areas.hits[i]->isVisible());
        EXPECT_TRUE(areas.hits[i]->action == nullptr);
        areas.hits[i]->clicked(); // does nothing
    }
    areas.hits[0]->clicked();
    EXPECT_EQ(clicks[0], 10);

    // Eight again, with new actions.
    areas.set(parent, spots(8, 100));
    EXPECT_EQ(visibleHits(), 8);
    areas.hits[7]->clicked();
    EXPECT_EQ(clicks[7], 100);
    areas.hits[3]->clicked();
    EXPECT_EQ(clicks[3], 101);

    // The newest visible hit is in front of the parent's other children.
    juce::Component painted;
    parent.addAndMakeVisible(painted);
    areas.set(parent, spots(2, 1));
    EXPECT_EQ(parent.getIndexOfChildComponent(areas.hits[1].get()), parent.getNumChildComponents() - 1);
}

TEST_F(HitAreasTest, AnActionMayReplaceEveryAction)
{
    int replacedRan = 0;
    juce::String seenAfter;
    std::vector<HitAreas::Spot> first;
    const juce::String captured = "kept alive by the running copy of the action, not by the hit";
    first.push_back({"again",
                     {0, 0, 10, 10},
                     [this, &replacedRan, &seenAfter, captured]
                     {
                         areas.set(parent, {{"new", {0, 0, 20, 20}, [&replacedRan] { ++replacedRan; }}});
                         seenAfter = captured; // reads its own captures after its hit's action was replaced
                     }});
    areas.set(parent, first);
    areas.hits[0]->clicked();
    EXPECT_EQ(seenAfter, captured);
    EXPECT_EQ(areas.hits[0]->getName(), "new");
    areas.hits[0]->clicked();
    EXPECT_EQ(replacedRan, 1);
}

TEST_F(HitAreasTest, ARealClickRunsTheActionOnceAndHitsLeaveWithTheirOwner)
{
    auto owned = std::make_unique<HitAreas>();
    owned->set(parent, spots(2, 1));
    owned->hits[1]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(clicks[1], 1);

    // Disabled: the arrow; enabled again: the hand.
    owned->hits[1]->setEnabled(false);
    EXPECT_EQ(owned->hits[1]->getMouseCursor(), juce::MouseCursor());
    owned->hits[1]->setEnabled(true);
    EXPECT_EQ(owned->hits[1]->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    owned.reset();
    EXPECT_EQ(parent.getNumChildComponents(), 0);
}

} // namespace
