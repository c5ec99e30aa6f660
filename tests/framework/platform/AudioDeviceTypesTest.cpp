// The audio systems the stand-alone programs offer: their window's device manager is JUCE's, built with the
// settings every program shares.
#include <JuceModules.h>

#include <gtest/gtest.h>

namespace
{
juce::StringArray typeNames(juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    for (const auto* type : manager.getAvailableDeviceTypes())
        names.add(type->getTypeName());
    return names;
}

/** Whether the JACK library is mapped into this process. */
bool jackLibraryLoaded()
{
    return juce::File("/proc/self/maps").loadFileAsString().contains("libjack");
}

TEST(AudioDeviceTypes, TheProgramsOfferJackBesideAlsaWithoutLinkingJack)
{
    // The programs do not link the JACK library: JUCE opens it when it looks for JACK's devices, so a
    // machine without JACK still starts. (First in this file, before anything has looked.)
    EXPECT_FALSE(jackLibraryLoaded());

    juce::AudioDeviceManager manager;
    const juce::StringArray names = typeNames(manager);
    EXPECT_TRUE(names.contains("ALSA")) << names.joinIntoString(", ");
    EXPECT_TRUE(names.contains("JACK")) << names.joinIntoString(", ");
}

TEST(AudioDeviceTypes, LookingForJackDevicesStartsNoServer)
{
    juce::AudioDeviceManager manager;
    juce::AudioIODeviceType* jack = nullptr;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            jack = type;
    ASSERT_NE(jack, nullptr);

    // With no server running (as on the test machines) the scan comes back at once with nothing to offer.
    jack->scanForDevices();
    const juce::StringArray outputs = jack->getDeviceNames(false);
    if (outputs.isEmpty())
        EXPECT_EQ(jack->createDevice("system", "system"), nullptr);
    else
        EXPECT_TRUE(jackLibraryLoaded()) << "devices listed, so a server answered through the library";
}
} // namespace
