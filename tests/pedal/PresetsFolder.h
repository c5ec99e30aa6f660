#pragma once

// A pedal's user-presets folder in the test's home, empty when a test starts and gone when it ends.

#include <juce_core/juce_core.h>

namespace tolvane::test
{

/** Declare it before the face and the pedal, so that it is emptied again after they have gone. */
class PresetsFolder
{
public:
    explicit PresetsFolder(const char* pedal)
        : path(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(pedal))
    {
        path.deleteRecursively();
    }
    ~PresetsFolder() { path.deleteRecursively(); }
    PresetsFolder(const PresetsFolder&) = delete;
    PresetsFolder& operator=(const PresetsFolder&) = delete;

    const juce::File& folder() const noexcept { return path; }

private:
    juce::File path;
};

} // namespace tolvane::test
