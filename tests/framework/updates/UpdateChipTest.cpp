#include "framework/updates/UpdateChip.h"
#include "framework/platform/ExternalOpen.h"

#include "tests/framework/common/TestHelpers.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

namespace
{
using tolvane::UpdateChip;
using tolvane::UpdateInfo;
using tolvane::test::ScopedEnvironment;

const UpdateChip::Palette kPalette{juce::Colour(0xff204060), juce::Colour(0xffa0c0e0), juce::Colour(0xff102030)};

UpdateInfo offer(bool important, bool snoozed, juce::String notes = "https://tolvane.com/notes")
{
    UpdateInfo info;
    info.available = true;
    info.important = important;
    info.snoozed = snoozed;
    info.version = "0.2.0";
    info.url = "https://tolvane.com/download";
    info.notes = std::move(notes);
    return info;
}

class UpdateChipTest : public ::testing::Test
{
protected:
    ScopedEnvironment paletteVariable{"TOLVANE_CHIP_PALETTE", std::nullopt};
};

TEST_F(UpdateChipTest, StartsHiddenWithItsNameTooltipAndHand)
{
    UpdateChip chip(kPalette);
    EXPECT_FALSE(chip.isVisible());
    EXPECT_EQ(chip.getName(), "UPDATE AVAILABLE");
    EXPECT_EQ(chip.getButtonText(), "UPDATE AVAILABLE");
    EXPECT_EQ(chip.getTooltip(), "A newer version is available");
    EXPECT_TRUE(chip.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_FALSE(chip.info.available);
    EXPECT_FALSE(chip.onSnooze);
    EXPECT_EQ(chip.palette.base, kPalette.base);
}

TEST_F(UpdateChipTest, ShowsForAnOfferThatIsImportantOrNotSnoozed)
{
    const struct
    {
        bool available, important, snoozed, visible;
    } cases[] = {
        {true, false, false, true}, {true, false, true, false},  {true, true, true, true},
        {true, true, false, true},  {false, true, false, false}, {false, false, false, false},
    };

    UpdateChip chip(kPalette);
    for (const auto& c : cases)
    {
        auto info = offer(c.important, c.snoozed);
        info.available = c.available;
        chip.setInfo(info, [](const juce::String&) {});
        EXPECT_EQ(chip.isVisible(), c.visible) << c.available << c.important << c.snoozed;
        EXPECT_TRUE(chip.onSnooze);
    }
}

TEST_F(UpdateChipTest, PaletteVariableNeedsExactlyThreeHexColours)
{
    {
        ScopedEnvironment variable{"TOLVANE_CHIP_PALETTE", " ff112233 ,0x80445566, #aabbcc"};
        UpdateChip chip(kPalette);
        EXPECT_EQ(chip.palette.base, juce::Colour(0xff112233));
        EXPECT_EQ(chip.palette.hover, juce::Colour(0x80445566));
        EXPECT_EQ(chip.palette.text, juce::Colour(0x00aabbcc)) << "six digits: alpha 0";
    }
    for (const char* value : {"ff112233,ff445566", "ff112233,ff445566,ff778899,ffaabbcc", ""})
    {
        ScopedEnvironment variable{"TOLVANE_CHIP_PALETTE", value};
        UpdateChip chip(kPalette);
        EXPECT_EQ(chip.palette.base, kPalette.base) << value;
        EXPECT_EQ(chip.palette.text, kPalette.text) << value;
    }
}

TEST_F(UpdateChipTest, MenuOffersNotesAndASnoozeUnlessImportant)
{
    UpdateChip chip(kPalette);
    chip.setInfo(offer(false, false), {});

    juce::StringArray items;
    const auto menu = chip.createMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.add(juce::String(it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ(items, juce::StringArray("1 What changed in 0.2.0", "2 Remind me in 7 days"));

    chip.setInfo(offer(true, false), {});
    EXPECT_EQ(chip.createMenu().getNumItems(), 1);
}

TEST_F(UpdateChipTest, FirstItemOpensTheNotesOrElseTheDownloadPage)
{
    juce::StringArray opened;
    const auto previous = tolvane::setExternalLauncher(
        [&opened](const juce::StringArray& argv)
        {
            opened.add(argv[1]);
            return true;
        });

    UpdateChip chip(kPalette);
    chip.setInfo(offer(false, false), {});
    chip.menuItemChosen(1);
    chip.setInfo(offer(false, false, ""), {});
    chip.menuItemChosen(1);
    chip.setInfo(offer(false, false, "file:///etc/passwd"), {}); // the feed is outside input
    chip.menuItemChosen(1);
    chip.menuItemChosen(0); // dismissed

    tolvane::setExternalLauncher(previous);
    EXPECT_EQ(opened, juce::StringArray("https://tolvane.com/notes", "https://tolvane.com/download"));
}

TEST_F(UpdateChipTest, SnoozeItemCallsTheActionWithTheVersionAndHides)
{
    const auto cache =
        juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str())).getChildFile("update_check.json");
    ScopedEnvironment cacheVariable{"TOLVANE_UPDATE_CACHE", cache.getFullPathName().toStdString()};

    UpdateChip chip(kPalette);
    chip.setInfo(offer(false, false),
                 [](const juce::String& v) { tolvane::TolvaneUpdates::writeSnooze("tervish", v); });
    ASSERT_TRUE(chip.isVisible());

    chip.menuItemChosen(2);
    EXPECT_FALSE(chip.isVisible());
    EXPECT_EQ(tolvane::TolvaneUpdates::readCache(cache)["snooze"]["tervish"]["version"], juce::var("0.2.0"));

    // Without an action the item does nothing, not even hide the chip.
    chip.setInfo(offer(false, false), {});
    chip.menuItemChosen(2);
    EXPECT_TRUE(chip.isVisible());
}

/** Rows of `image` holding white lettering (the outline is blue, the fill faint). */
std::vector<int> inkRows(const juce::Image& image)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 6; x < image.getWidth() - 6; ++x)
            if (const auto c = image.getPixelAt(x, y);
                c.getAlpha() > 100 && c.getBrightness() > 0.6f && c.getSaturation() < 0.35f)
            {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST_F(UpdateChipTest, PaintsTwoWordsInTheHalvesAndBrightensWhenHot)
{
    const UpdateChip::Palette light{juce::Colour(0xff3060a0), juce::Colour(0xffffffff), juce::Colour(0xffffffff)};
    UpdateChip chip(light);
    chip.setInfo(offer(false, false), {});
    chip.setBounds(0, 0, 64, 28);

    const auto idle = chip.createComponentSnapshot(chip.getLocalBounds(), true, 1.0f);
    EXPECT_NEAR(idle.getPixelAt(3, 14).getAlpha(), 0x17, 2) << "fill inside the outline";
    EXPECT_NEAR(idle.getPixelAt(32, 0).getAlpha(), 0x8c, 12) << "outline along the top edge";

    // Lettering forms two bands, one per half; their centres sit 10.5 px apart (14 - 2 * 1.5 - 0.5).
    const auto rows = inkRows(idle);
    ASSERT_FALSE(rows.empty());
    std::vector<int> upper, lower;
    for (int y : rows)
        (y < 14 ? upper : lower).push_back(y);
    ASSERT_FALSE(upper.empty());
    ASSERT_FALSE(lower.empty());
    const auto centre = [](const std::vector<int>& band) { return 0.5 * (band.front() + band.back()); };
    EXPECT_NEAR(centre(lower) - centre(upper), 10.5, 1.5);

    chip.setState(juce::Button::buttonOver);
    const auto hot = chip.createComponentSnapshot(chip.getLocalBounds(), true, 1.0f);
    EXPECT_NEAR(hot.getPixelAt(3, 14).getAlpha(), 0x38, 2);
}

} // namespace
