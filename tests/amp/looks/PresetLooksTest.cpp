#include "amp/looks/PresetLooks.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace vantrel_ui;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

std::vector<juce::Point<float>> points(const juce::Path& path)
{
    std::vector<juce::Point<float>> found;
    for (juce::Path::Iterator it(path); it.next();)
        found.push_back({it.x1, it.y1});
    return found;
}

TEST(ChevronLook, StepButtonGeometry)
{
    EXPECT_EQ(bk::ChevronLook::disc(30.0f, 24.0f), juce::Rectangle<float>(3.5f, 0.5f, 23.0f, 23.0f));

    const auto left = points(bk::ChevronLook::chevron(30.0f, 24.0f, true));
    ASSERT_EQ(left.size(), 3u);
    EXPECT_NEAR(left[0].x, 16.9f, 1e-4f);
    EXPECT_NEAR(left[0].y, 7.68f, 1e-4f);
    EXPECT_NEAR(left[1].x, 12.1f, 1e-4f);
    EXPECT_NEAR(left[1].y, 12.0f, 1e-4f);
    EXPECT_NEAR(left[2].x, 16.9f, 1e-4f);
    EXPECT_NEAR(left[2].y, 16.32f, 1e-4f);

    const auto right = points(bk::ChevronLook::chevron(30.0f, 24.0f, false));
    EXPECT_NEAR(right[1].x, 17.9f, 1e-4f);

    // Drawn: a 1.3 stroke (0.05 x 24 is less), the disc at 0.55 when idle.
    bk::ChevronLook look;
    juce::TextButton back("<");
    back.setSize(30, 24);
    RecordingContext context;
    {
        juce::Graphics g(context);
        look.drawButtonBackground(g, back, {}, false, false);
        look.drawButtonText(g, back, false, false);
    }
    const auto paths = context.ofKind(DrawCall::Path);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].colour(), juce::Colour(0xff0a0a0a).withAlpha((juce::uint8)140));
    EXPECT_EQ(paths[2].colour(), juce::Colour(0xffeeeeee));
    EXPECT_NEAR(paths[2].bounds.getX(), 12.1f - 0.65f, 0.05f);
}

TEST(ChevronLook, DisabledStepButton)
{
    bk::ChevronLook look;
    juce::TextButton next(">");
    next.setSize(30, 24);
    next.setEnabled(false);
    RecordingContext context;
    {
        juce::Graphics g(context);
        look.drawButtonBackground(g, next, {}, true, false);
        look.drawButtonText(g, next, true, false);
    }
    const auto paths = context.ofKind(DrawCall::Path);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].colour().getAlpha(), 71); // 0.7 x 0.4
    EXPECT_EQ(paths[1].colour().getAlpha(), 33); // 0.32 x 0.4
    EXPECT_EQ(paths[2].colour(), juce::Colour(0x66eeeeee));
    EXPECT_GT(paths[2].bounds.getCentreX(), 15.0f) << "pointing right";
}

TEST(PresetMenuLook, PopupFontFollowsTheScale)
{
    PresetMenuLook look;
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 17.0f);
    look.scale = 1.5f;
    const auto font = look.getPopupMenuFont();
    EXPECT_FLOAT_EQ(font.getHeight(), 25.5f);
    EXPECT_FALSE(font.isBold());
    EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

juce::MouseEvent clickOn(juce::Component& c)
{
    return tolvane::test::mouseAt(c, {10.0f, 10.0f}, {});
}

TEST(PresetBox, HandsOpeningToItsOwner)
{
    PresetBox box("preset");
    box.setBounds(0, 0, 200, 24);
    box.addItem("Clean", 1);
    box.addItem("Crunch", 2);
    box.setSelectedId(2, juce::dontSendNotification);

    // Without a hook: nothing opens, the selection stays.
    box.showPopup();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(box.getSelectedId(), 2);

    // With one: every click opens the owner's menu once, the release does not open it again.
    int opened = 0;
    box.onPopup = [&opened] { ++opened; };
    for (int click = 1; click <= 3; ++click)
    {
        box.mouseDown(clickOn(box));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        box.mouseUp(clickOn(box));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        EXPECT_EQ(opened, click);
    }
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(box.getSelectedId(), 2);

    // A key opens it too.
    EXPECT_TRUE(box.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(opened, 4);
}

} // namespace
