#pragma once

#include "tests/support/TestData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace tolvane::test
{

/** Writes `image` as `name` (a PNG) into the output folder of `area`, replacing a file of that name. */
inline void writeTestPng(const std::string& area, const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File(outputFolder(area).string()).getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

} // namespace tolvane::test
