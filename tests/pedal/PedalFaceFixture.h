#pragma once

// A pedal's real processor, prepared at 48 kHz in blocks of 64, and its face on it, with the pedal's presets
// folder empty around the test and no update check.

#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/PresetsFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvane::test
{

template <typename Processor, typename Face>
class PedalFaceFixture : public ::testing::Test
{
protected:
    /** `presetsFolder`: the folder of the pedal's user presets under the application-data folder. */
    explicit PedalFaceFixture(const char* presetsFolder) : presets(presetsFolder) {}

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor(20);
        face.reset();
    }

    /** A new processor and face (the earlier face goes first), after the face's first tick. */
    Face& open()
    {
        face.reset();
        pedal = std::make_unique<Processor>();
        pedal->setRateAndBufferSizeDetails(48000.0, 64);
        pedal->prepareToPlay(48000.0, 64);
        face = std::make_unique<Face>(*pedal);
        face->tick();
        return *face;
    }

    /** Sets parameter `id` to `plain` in its own units, as the host does. */
    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }

    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    PresetsFolder presets; // before the face and the pedal: emptied again after them
    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    std::unique_ptr<Processor> pedal;
    std::unique_ptr<Face> face;
};

} // namespace tolvane::test
