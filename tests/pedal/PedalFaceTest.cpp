#include "framework/updates/TolvaneUpdates.h"
#include "tests/pedal/FaceSupport.h"

using namespace tolvane::test;
using tolvane::pedal::PresetBar;

TEST_F(FaceTest, ThePresetIndexHookAppliesAFactoryRowOnTheFirstTick)
{
    // The value's leading integer picks the row, as String::getIntValue reads it; anything else leaves the face
    // as it was. A run of digits that would wrap round to 3 in an int picks nothing.
    struct Case
    {
        const char* value;
        int selected; // 0: nothing changes
    };
    for (const Case c : {Case{"3", 3}, Case{"3x", 3}, Case{" 3 ", 3}, Case{"03", 3}, Case{"+3", 0}, Case{"0", 0},
                         Case{"15", 0}, Case{"x", 0}, Case{"-3", 0}, Case{"", 0}, Case{"4294967299", 0}})
    {
        SCOPED_TRACE(c.value);
        ScopedEnvironment index("TOLVANE_PRESET_INDEX", c.value);
        auto& f = open();
        f.bar.markManual();
        f.tick();
        EXPECT_EQ(f.presetBox.getSelectedId(), c.selected == 0 ? PresetBar::kManualId : c.selected);
        if (c.selected == 3)
        {
            EXPECT_FLOAT_EQ(param("drive"), 0.62f);
            EXPECT_FLOAT_EQ(param("weight"), 0.46f);
        }
    }
}

TEST_F(FaceTest, TheSnapshotHookWritesOnTheThirdTickAndQuits)
{
    const auto folder = juce::File(temporaryFolder().string());
    struct Case
    {
        std::optional<std::string> dir, name;
        const char* file;
        int status;
    };
    for (const auto& c : {Case{folder.getFullPathName().toStdString(), std::nullopt, "sodrin.png", 0},
                          Case{folder.getFullPathName().toStdString(), "face-a", "face-a.png", 0},
                          Case{folder.getFullPathName().toStdString(), "../x", nullptr, 1},
                          Case{folder.getFullPathName().toStdString(), "a/b", nullptr, 1},
                          Case{"relative/folder", std::nullopt, nullptr, 1}})
    {
        SCOPED_TRACE(c.name.value_or("(default)") + " in " + c.dir.value_or(""));
        ScopedEnvironment dir("TOLVANE_SNAPSHOT_DIR", c.dir);
        ScopedEnvironment name("TOLVANE_SNAPSHOT_NAME", c.name);
        auto& f = open();
        std::vector<int> quits;
        f.quit = [&](int status) { quits.push_back(status); };
        f.tick();
        f.tick();
        EXPECT_TRUE(quits.empty());
        f.tick();
        f.tick();
        EXPECT_EQ(quits, std::vector<int>{c.status});
        if (c.file != nullptr)
        {
            const auto png = folder.getChildFile(c.file);
            const auto image = juce::ImageFileFormat::loadFrom(png);
            EXPECT_EQ(image.getWidth(), 760);
            EXPECT_EQ(image.getHeight(), 1504);
            png.deleteFile();
        }
        EXPECT_FALSE(folder.getParentDirectory().getChildFile("x.png").exists());
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0);
}

TEST_F(FaceTest, TheUpdateCheckStartsOnceAndNotWhenSwitchedOff)
{
    const auto cache = juce::File(temporaryFolder().string()).getChildFile("update_check.json");
    ScopedEnvironment cacheFile("TOLVANE_UPDATE_CACHE", cache.getFullPathName().toStdString());
    ScopedEnvironment feed("TOLVANE_VERSIONS_URL", (temporaryFolder() / "no-such-feed.json").string());
    {
        auto& f = open(); // TOLVANE_NO_UPDATE_CHECK is set by the fixture
        f.resized();
        runMessagesFor(100);
        EXPECT_EQ(f.updateChecksStarted(), 0);
        EXPECT_FALSE(cache.exists());
        EXPECT_FALSE(f.chip().isVisible());
    }
    ScopedEnvironment on("TOLVANE_NO_UPDATE_CHECK", std::nullopt);
    auto& f = open();
    f.resized();
    f.resized();
    EXPECT_EQ(f.updateChecksStarted(), 1);
    EXPECT_EQ(f.chip().getBounds(), juce::Rectangle<int>(288, 646, 64, 28));
    runMessagesFor(100);
}

TEST_F(FaceTest, TheSnoozeLastsAWeekForThatProduct)
{
    const auto cache = juce::File(temporaryFolder().string()).getChildFile("update_check.json");
    ScopedEnvironment cacheFile("TOLVANE_UPDATE_CACHE", cache.getFullPathName().toStdString());
    auto& f = open();
    const auto before = tolvane::TolvaneUpdates::nowSeconds();
    f.snooze("1.2.3");
    const auto json = tolvane::TolvaneUpdates::readCache(tolvane::TolvaneUpdates::cacheFile());
    const auto entry = json["snooze"]["sodrin"];
    EXPECT_EQ(entry["version"].toString(), "1.2.3");
    const auto until = static_cast<juce::int64>(entry["until"]);
    EXPECT_GE(until, before + 604800);
    EXPECT_LE(until, tolvane::TolvaneUpdates::nowSeconds() + 604800);
}

TEST_F(FaceTest, TicksRepaintOnlyWhatMoves)
{
    auto& f = open();
    f.tick(); // the first sweep finds every parameter new
    EXPECT_TRUE(f.lastRepaint().whole);
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_EQ(f.lastRepaint().areas, std::vector<juce::Rectangle<int>>{juce::Rectangle<int>(93, 180, 194, 60)});
    EXPECT_EQ(f.dutyTicks, 2);

    pedal.apvts.getParameter("bypass")->setValueNotifyingHost(1.0f);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_TRUE(f.lastRepaint().areas.empty());

    f.askWhole = true;
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
}

TEST_F(FaceTest, TheStaticLayerIsRebuiltOnlyForARealScaleChange)
{
    auto& f = open();
    const auto paintAt = [&f](float scale)
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        f.paintEntireComponent(g, false);
    };
    const auto start = f.staticRebuilds();
    paintAt(1.0f);
    paintAt(1.0f);
    EXPECT_EQ(f.staticRebuilds(), start + 1);
    paintAt(1.0008f); // within a thousandth (1.001 itself is not exact in float)
    EXPECT_EQ(f.staticRebuilds(), start + 1);
    paintAt(1.0021f);
    EXPECT_EQ(f.staticRebuilds(), start + 2);
    f.resized();
    paintAt(1.0021f);
    EXPECT_EQ(f.staticRebuilds(), start + 3);
}

TEST_F(FaceTest, ASecondFaceKeepsTheSharedLookAlive)
{
    auto first = std::make_unique<TestFace>(pedal);
    CopyPedal other;
    auto second = std::make_unique<TestFace>(other);
    EXPECT_EQ(tolvane::cursor::HouseDefault::holders(), 2);
    first.reset();
    EXPECT_EQ(tolvane::cursor::HouseDefault::holders(), 1);
    EXPECT_NE(dynamic_cast<tolvane::HandCursorLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    second.reset();
    EXPECT_EQ(tolvane::cursor::HouseDefault::holders(), 0);
}

// The menu caption ends where the face's plate keeps it: 8 in from the plate's right end when the face gives
// its plate, at the button's own edge when it gives none.
TEST_F(FaceTest, ThePresetsCaptionEndsInsideThePlateTheFaceGives)
{
    const auto captionEnd = [](tolvane::pedal::PedalFace& f)
    {
        auto& menu = f.presetsButton;
        juce::Image image(juce::Image::ARGB, menu.getWidth(), menu.getHeight(), true);
        {
            juce::Graphics g(image);
            menu.paintEntireComponent(g, false);
        }
        int end = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt(x, y).getAlpha() > 0x20)
                    end = x + 1;
        return menu.getX() + end;
    };

    auto& plain = open();
    EXPECT_TRUE(plain.presetBarLook.barArea.isEmpty());
    EXPECT_GT(captionEnd(plain), 366) << "no plate: the caption runs to the button's edge at 370";

    auto policy = sodrin_ui::SodrinAudioProcessorEditor::policy();
    policy.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    face = std::make_unique<TestFace>(pedal, policy);
    EXPECT_EQ(face->presetBarLook.barArea, juce::Rectangle<float>(10.0f, 12.0f, 360.0f, 40.0f));
    EXPECT_LE(captionEnd(*face), 362) << "8 in from the plate's right end at 370";
    EXPECT_GT(captionEnd(*face), 358);
}

TEST_F(FaceTest, PicturesOfTheFaceAndItsMenu)
{
    auto& f = open();
    f.bar.saveUserPreset("My Lead");
    EXPECT_EQ(f.presetBarLook.palette[0], juce::Colour(0xff070607));
    EXPECT_EQ(f.presetBarLook.palette[1], juce::Colour(0xff0b0a0b));
    EXPECT_EQ(f.prevButton.getBounds(), juce::Rectangle<int>(54, 18, 26, 28));
    EXPECT_EQ(f.presetBox.getBounds(), juce::Rectangle<int>(84, 18, 170, 28));

    for (const int scale : {1, 2})
    {
        const auto image = f.renderSnapshot((float)scale);
        EXPECT_EQ(image.getWidth(), 380 * scale);
        writePng(image, "test-face@" + juce::String(scale) + "x.png");
    }

    f.setVisible(true);
    f.bar.showPresetsMenu();
    // The menu is a child of the face (as the presets-menu picture hook needs), shown at once.
    juce::Component* menu = nullptr;
    for (auto* child : f.getChildren())
        if (child->getName() == "menu" && child->isVisible())
            menu = child;
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->getWidth(), 220);
    EXPECT_GE(menu->getY(), f.presetsButton.getBottom() - 2);
    writePng(f.renderSnapshot(2.0f), "presets-menu@2x.png");
    juce::PopupMenu::dismissAllActiveMenus();
    runMessagesFor(50);
}

TEST(FaceChrome, TheVeilHasHolesOverOpaqueKnobsAndFeet)
{
    tolvane::materials::Face face;
    face.knobs.push_back({{20, 20, 60, 60}});
    face.knobs.push_back({{120, 20, 60, 60}, 0, 0, true, 0.5f}); // dimmed: veiled
    face.feet = {{100, 577, 46, 46}, {214, 577, 46, 46}};
    face.footAlpha = {1.0f, 0.35f};
    const auto veil = tolvane::pedal::FaceChrome::bypassVeilPath(face);
    EXPECT_FALSE(veil.contains(50, 50));
    EXPECT_TRUE(veil.contains(150, 50));
    EXPECT_FALSE(veil.contains(123, 600));
    EXPECT_TRUE(veil.contains(237, 600));
    EXPECT_TRUE(veil.contains(300, 300));
    EXPECT_FALSE(veil.contains(1, 1)); // the rounded corner

    EXPECT_EQ(tolvane::pedal::FaceChrome::updateChipBounds({{110, 637, 46, 46}, {}, {224, 637, 46, 46}}, 380),
              juce::Rectangle<int>(288, 646, 64, 28));
}
