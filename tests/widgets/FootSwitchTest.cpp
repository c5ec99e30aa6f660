#include "widgets/FootSwitch.h"
#include "framework/sprites/Sprites.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

using namespace tolvane::widgets;
using tolvane::test::DrawCall;
using tolvane::test::mouseAt;
using tolvane::test::RecordingContext;

TEST(FootSwitch, SpriteLandsOnWholeDevicePixels)
{
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        for (const bool down : {false, true})
        {
            SCOPED_TRACE(juce::String(scale) + (down ? " down" : " up"));
            FootSwitch foot;
            foot.setBounds(0, 0, 57, 57); // a centre on a half unit
            RecordingContext context;
            context.physicalScale = scale;
            juce::Graphics g(context);
            foot.paintButton(g, true, down);

            const auto images = context.ofKind(DrawCall::Image);
            ASSERT_EQ(images.size(), 1u);
            const auto n = std::max(1, (int)std::lround(54.727272 * scale));
            const auto& call = images.front();
            EXPECT_EQ(call.image.getWidth(), n);
            EXPECT_EQ(call.image.getPixelData(),
                      tolvane::sprites::scaled(tolvane::sprites::Footswitch, n).getPixelData());
            EXPECT_FLOAT_EQ(call.transform.mat00, 1.0f / scale);
            const auto px = call.transform.mat02 * scale, py = call.transform.mat12 * scale;
            EXPECT_FLOAT_EQ(px, std::round(28.5f * scale - n / 2.0f));
            EXPECT_FLOAT_EQ(py, std::round(28.5f * scale - 0.49107143f * n));
            // Clipped to the visible disc.
            EXPECT_EQ(call.clip, juce::Rectangle<float>(28.5f - 18.89394f, 28.5f - 18.89394f, 37.78788f, 37.78788f)
                                     .getSmallestIntegerContainer());

            // Pressed adds the dark disc, nothing else changes.
            const auto shade = context.ofKind(DrawCall::Path);
            ASSERT_EQ(shade.size(), down ? 1u : 0u);
            if (down)
            {
                EXPECT_EQ(shade.front().colour(), juce::Colour(0x26000000));
                EXPECT_NEAR(shade.front().bounds.getWidth(), 35.181816f, 1e-3f);
            }
        }
    }
}

TEST(FootSwitch, HooksRunInTheChosenOrder)
{
    for (const auto order : {FootSwitch::HookOrder::hookFirst, FootSwitch::HookOrder::buttonFirst})
    {
        FootSwitch foot;
        foot.setSize(60, 60);
        foot.setVisible(true);
        foot.setTriggeredOnMouseDown(true);
        foot.order = order;
        std::vector<std::string> seen;
        foot.onPress = [&] { seen.push_back("press"); };
        foot.onClick = [&] { seen.push_back("click"); };
        foot.onRelease = [&] { seen.push_back("release"); };
        foot.mouseDown(mouseAt(foot, {30, 30}));
        foot.mouseUp(mouseAt(foot, {30, 30}));
        if (order == FootSwitch::HookOrder::hookFirst)
            EXPECT_EQ(seen, (std::vector<std::string>{"press", "click", "release"}));
        else
            EXPECT_EQ(seen, (std::vector<std::string>{"click", "press", "release"}));
    }
}

TEST(FootSwitch, AHookFirstPressSeesTheStateBeforeTheButtonChangesIt)
{
    for (const auto order : {FootSwitch::HookOrder::hookFirst, FootSwitch::HookOrder::buttonFirst})
    {
        FootSwitch foot;
        foot.setSize(60, 60);
        foot.setVisible(true);
        foot.setClickingTogglesState(true);
        foot.setTriggeredOnMouseDown(true);
        foot.order = order;
        std::vector<bool> seenAtPress;
        foot.onPress = [&] { seenAtPress.push_back(foot.getToggleState()); };
        foot.mouseDown(mouseAt(foot, {30, 30}));
        foot.mouseUp(mouseAt(foot, {30, 30}));
        EXPECT_TRUE(foot.getToggleState());
        EXPECT_EQ(seenAtPress, std::vector<bool>{order == FootSwitch::HookOrder::buttonFirst});
    }
}

TEST(FootSwitch, AReservedPopupClickOnlyOpensTheMenu)
{
    for (const auto mods :
         {juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
          juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)})
    {
        for (const bool reserved : {true, false})
        {
            FootSwitch foot;
            foot.setSize(60, 60);
            foot.setVisible(true);
            foot.setTriggeredOnMouseDown(true);
            foot.setClickingTogglesState(true);
            foot.reservePopupClick = reserved;
            int menus = 0, presses = 0, releases = 0;
            foot.onContextMenu = [&] { ++menus; };
            foot.onPress = [&] { ++presses; };
            foot.onRelease = [&] { ++releases; };
            foot.mouseDown(mouseAt(foot, {30, 30}, mods));
            foot.mouseUp(mouseAt(foot, {30, 30}, mods));
            EXPECT_EQ(menus, reserved ? 1 : 0);
            EXPECT_EQ(presses, reserved ? 0 : 1);
            EXPECT_EQ(releases, reserved ? 0 : 1);
            EXPECT_EQ(foot.getToggleState(), !reserved);
        }
    }
}

TEST(HoldFoot, ShortPressesLatchLongOnesAreMomentary)
{
    struct Case
    {
        int heldMs;
        bool startOn, endOn;
    };
    for (const auto c : {Case{0, false, true}, Case{400, false, true}, Case{401, false, false}, Case{400, true, false},
                         Case{2000, true, true}})
    {
        SCOPED_TRACE(c.heldMs);
        HoldFoot foot;
        foot.setSize(60, 60);
        bool on = c.startOn;
        std::vector<bool> writes;
        foot.setOn = [&](bool v) { writes.push_back(on = v); };
        foot.isOn = [&] { return on; };

        const auto t0 = juce::Time(1'700'000'000'000LL);
        foot.mouseDown(mouseAt(foot, {30, 30}, juce::ModifierKeys::leftButtonModifier, t0));
        EXPECT_EQ(on, !c.startOn); // flips on the press, at once
        foot.mouseUp(mouseAt(foot, {30, 30}, juce::ModifierKeys::leftButtonModifier,
                             t0 + juce::RelativeTime::milliseconds(c.heldMs)));
        EXPECT_EQ(on, c.endOn);
    }

    // The popup click is kept for the menu: the state is left alone.
    HoldFoot foot;
    bool on = false;
    int menus = 0;
    foot.setOn = [&](bool v) { on = v; };
    foot.isOn = [&] { return on; };
    foot.onContextMenu = [&] { ++menus; };
    const auto t0 = juce::Time(1'700'000'000'000LL);
    foot.mouseDown(mouseAt(foot, {30, 30}, juce::ModifierKeys::rightButtonModifier, t0));
    foot.mouseUp(mouseAt(foot, {30, 30}, juce::ModifierKeys::rightButtonModifier, t0 + juce::RelativeTime::seconds(2)));
    EXPECT_FALSE(on);
    EXPECT_EQ(menus, 1);
}
