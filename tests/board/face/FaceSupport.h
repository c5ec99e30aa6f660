#pragma once

// What the face tests share: loading the shared art, hand-made mouse events and writing pictures.

#include "board/BoardData.h"
#include "board/BoardEditor.h"
#include "board/RusticArt.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <memory>

#include <JuceModules.h>
#include <gtest/gtest.h>

namespace board::test
{

/** Loads the shared knob, foot and nail art from the embedded pictures (once per process, as a tile does). */
inline void loadArt()
{
    const auto art = [](const char* name)
    {
        pimmet_ui::ArtData data;
        data.data = board::assetData(name, data.size);
        return data;
    };
    pimmet_ui::loadRusticArt(art("knob.png"), art("foot.png"),
                             {art("nail_0.png"), art("nail_1.png"), art("nail_2.png"), art("nail_3.png")});
}

/** A mouse event on `target` at `position` (its own coordinates), pressed at `down`. */
inline juce::MouseEvent
mouse(juce::Component& target, juce::Point<float> position, juce::Point<float> down, bool draggedSinceDown = false)
{
    return tolvane::test::mouseFrom(target, position, down, juce::ModifierKeys::leftButtonModifier, draggedSinceDown);
}

/** Writes `image` as "<name>.png" into the suite's picture folder. */
inline void writePicture(const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File(tolvane::test::outputFolder("quorrel").string()).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

/** The component drawn into an image of its size (children included). */
inline juce::Image snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

/** A board's face under a temporary home, so the settings file (and "tunerCoachSeen") starts empty, with no
    update check. */
class BoardFaceTest : public ::testing::Test
{
protected:
    void SetUp() override { loadArt(); }

    std::unique_ptr<BoardEditor> make(BoardProcessor& processor, int w = 1280, int h = 800)
    {
        auto editor = std::make_unique<BoardEditor>(processor);
        editor->setBounds(0, 0, w, h);
        return editor;
    }

    // A folder of the test run's own temporary folder, removed with it (a juce::TemporaryFile leaves a folder
    // with files in it behind).
    tolvane::test::ScopedEnvironment homeVar{"HOME", tolvane::test::temporaryFolder().string()};
    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
};

} // namespace board::test
