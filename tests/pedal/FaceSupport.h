#pragma once

#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/pedal/TestFace.h"
#include "tests/support/PngOut.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

namespace tolvane::test
{

/** A fresh copy pedal and, on demand, a test face on it, with no user presets on disk and no update check. */
class FaceTest : public ::testing::Test
{
protected:
    void SetUp() override { tolvane::fonts::install(); }

    void TearDown() override { face.reset(); }

    TestFace& open()
    {
        face = std::make_unique<TestFace>(pedal);
        return *face;
    }

    TestFace& openWith(std::function<tolvane::pedal::PresetBarPolicy(tolvane::pedal::PresetBarPolicy)> rules)
    {
        face.reset();
        face = std::make_unique<TestFace>(pedal, std::move(rules));
        return *face;
    }

    float param(const char* id) const { return pedal.apvts.getRawParameterValue(id)->load(); }

    static void writePng(const juce::Image& image, const juce::String& name) { writeTestPng("pedal", image, name); }

    PresetsFolder presets{"Sodrin"}; // before the face and the pedal: emptied again after them
    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    CopyPedal pedal;
    std::unique_ptr<TestFace> face;
};

} // namespace tolvane::test
