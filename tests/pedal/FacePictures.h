#pragma once

#include "pedal/face/PedalFace.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/PngOut.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::test
{

/** After one tick of `face`, its pictures at scales 1 and 2 into the output folder of `area` as
    "<name>@1x.png" and "<name>@2x.png", each checked to be 380 wide per scale and, with `height` above 0, that
    tall per scale. Returns the picture at scale 1. */
inline juce::Image
writeFacePictures(tolvane::pedal::PedalFace& face, const std::string& area, const juce::String& name, int height = 0)
{
    face.tick();
    juce::Image one;
    for (const int scale : {1, 2})
    {
        auto image = face.renderSnapshot(static_cast<float>(scale));
        EXPECT_EQ(image.getWidth(), 380 * scale);
        if (height > 0)
        {
            EXPECT_EQ(image.getHeight(), height * scale);
        }
        writeTestPng(area, image, name + "@" + juce::String(scale) + "x.png");
        if (scale == 1)
            one = image;
    }
    return one;
}

/** Opens the face's presets menu over it (the face made visible first, as the menu needs) and tells whether the
    menu now shows as a child of the face, where a picture of the face catches it. */
inline bool openPresetsMenuOver(tolvane::pedal::PedalFace& face)
{
    face.setVisible(true);
    face.bar.showPresetsMenu();
    bool shown = false;
    for (auto* child : face.getChildren())
        shown = shown || (child->getName() == "menu" && child->isVisible());
    return shown;
}

/** The face's preset list as it drops open (the face put on the desktop for it), pictured at scale 2 into the
    output folder of `area` as "<name>@2x.png"; closed and taken off the desktop again. Returns the picture,
    or an empty image when the list did not open. */
inline juce::Image
pictureOpenPresetList(tolvane::pedal::PedalFace& face, const std::string& area, const juce::String& name)
{
    face.setVisible(true);
    face.addToDesktop(0);
    auto& desktop = juce::Desktop::getInstance();
    const int windows = desktop.getNumComponents();
    face.presetBox.showPopup();
    runMessagesUntil([&desktop, windows] { return desktop.getNumComponents() > windows; }, 5000);
    runMessagesFor(50);
    juce::Image picture;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != &face && c->isShowing())
            picture = c->createComponentSnapshot(c->getLocalBounds(), true, 2.0f);
    if (picture.isValid())
        writeTestPng(area, picture, name + "@2x.png");
    juce::PopupMenu::dismissAllActiveMenus();
    runMessagesFor(20);
    face.removeFromDesktop();
    return picture;
}

} // namespace tolvane::test
