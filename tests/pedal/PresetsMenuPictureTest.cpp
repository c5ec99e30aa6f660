// The picture of the open presets menu that TOLVANE_PRESETS_MENU_PNG asks for: written at scale 2 with the menu
// inside for an absolute path to a file or a new file in an existing folder; a relative path, a folder, a link
// and a missing folder write nothing and say why.
#include "pedal/face/PresetsMenuPicture.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/FaceSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using tolvane::test::FaceTest;
using tolvane::test::ScopedEnvironment;
namespace menu_picture = tolvane::pedal::menu_picture;

TEST(PresetsMenuPicturePath, OnlyAnAbsoluteFileIsTaken)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("menu-picture-" + juce::String(static_cast<int>(::getpid())));
    root.deleteRecursively();
    ASSERT_TRUE(root.createDirectory());
    const auto existing = root.getChildFile("old.png");
    existing.replaceWithText("x");
    const auto link = root.getChildFile("link.png");
    ASSERT_EQ(::symlink(existing.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        juce::String path;
        bool taken;
        const char* why; // a word of the refusal
    };
    const std::vector<Case> cases{
        {root.getChildFile("new.png").getFullPathName(), true, ""},
        {existing.getFullPathName(), true, ""},
        {"menu.png", false, "absolute"},
        {"../menu.png", false, "absolute"},
        {root.getFullPathName(), false, "regular"},
        {link.getFullPathName(), false, "link"},
        {root.getChildFile("missing").getChildFile("menu.png").getFullPathName(), false, "folder"},
        {"", false, "no path"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto target = menu_picture::check(c.path);
        EXPECT_EQ(target.file != juce::File(), c.taken);
        EXPECT_EQ(target.refusal.isEmpty(), c.taken);
        EXPECT_TRUE(target.refusal.contains(c.why)) << target.refusal;
    }
    root.deleteRecursively();
}

TEST_F(FaceTest, OpeningThePresetsMenuWritesItsPictureWhenAsked)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("menu-face-" + juce::String(static_cast<int>(::getpid())));
    root.deleteRecursively();
    ASSERT_TRUE(root.createDirectory());
    const auto png = root.getChildFile("menu.png");
    {
        ScopedEnvironment asked{"TOLVANE_PRESETS_MENU_PNG", png.getFullPathName().toRawUTF8()};
        auto& f = open();
        ASSERT_TRUE(tolvane::test::openPresetsMenuOver(f)); // the menu stays open
        ASSERT_TRUE(png.existsAsFile());
        const auto image = juce::ImageFileFormat::loadFrom(png);
        EXPECT_EQ(image.getWidth(), f.getWidth() * 2);
        EXPECT_EQ(image.getHeight(), f.getHeight() * 2);
        // The menu lies under the presets button, where the face alone has other pixels.
        juce::Component* menu = nullptr;
        for (auto* child : f.getChildren())
            if (child->getName() == "menu" && child->isVisible())
                menu = child;
        ASSERT_NE(menu, nullptr);
        const auto centre = menu->getBounds().getCentre() * 2;
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        const auto bare = f.renderSnapshot(2.0f);
        EXPECT_NE(image.getPixelAt(centre.x, centre.y), bare.getPixelAt(centre.x, centre.y));
    }
    {
        ScopedEnvironment asked{"TOLVANE_PRESETS_MENU_PNG", "relative.png"};
        auto& f = open();
        ASSERT_TRUE(tolvane::test::openPresetsMenuOver(f));
        EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("relative.png").exists());
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    root.deleteRecursively();
}

} // namespace
