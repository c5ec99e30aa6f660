#include "framework/platform/InputDevice.h"

#include <atomic>

#include <filesystem>
#include <system_error>

namespace tolvane
{
namespace
{
/** The number of the ALSA card whose name starts `deviceName`, or -1. Lines of the cards list read
    " 0 [PCH            ]: HDA-Intel - HDA Intel PCH", followed by a line with the card's long name. */
int cardNumberFor(const juce::String& deviceName, const juce::File& systemRoot)
{
    juce::StringArray lines;
    lines.addLines(systemRoot.getChildFile("proc/asound/cards").loadFileAsString());

    int best = -1, bestLength = 0;
    for (auto& line : lines)
    {
        const int open = line.indexOfChar('[');
        const int close = line.indexOf("]: ");
        if (open < 0 || close < open)
            continue;

        const auto number = line.substring(0, open).trim();
        if (number.isEmpty() || !number.containsOnly("0123456789"))
            continue;

        // Longest match first: "USB Audio" must not claim "USB Audio CODEC, USB Audio".
        const auto cardName = line.substring(close + 3).fromFirstOccurrenceOf(" - ", false, false).trim();
        if (cardName.isNotEmpty() && cardName.length() > bestLength && deviceName.startsWith(cardName + ", "))
        {
            best = number.getIntValue();
            bestLength = cardName.length();
        }
    }
    return best;
}
} // namespace

InputDeviceKind
classifyInputDevice(const juce::String& deviceTypeName, const juce::String& deviceName, const juce::File& systemRoot)
{
    if (deviceTypeName.containsIgnoreCase("jack"))
        return InputDeviceKind::external;
    if (deviceName.isEmpty())
        return InputDeviceKind::unknown;

    const int card = cardNumberFor(deviceName, systemRoot);
    if (card < 0)
        return InputDeviceKind::unknown;

    const std::filesystem::path link = systemRoot.getFullPathName().toStdString() + "/sys/class/sound/card" +
                                       std::to_string(card) + "/device/subsystem";
    std::error_code error;
    const auto bus = std::filesystem::read_symlink(link, error).filename().string();
    if (error)
        return InputDeviceKind::unknown;

    if (bus == "pci" || bus == "platform" || bus == "hdaudio")
        return InputDeviceKind::builtIn;
    if (bus == "usb" || bus == "firewire" || bus == "bluetooth")
        return InputDeviceKind::external;
    return InputDeviceKind::unknown;
}

namespace
{
std::atomic<DeviceManagerLookup> deviceLookup{nullptr};
} // namespace

void setStandaloneDeviceLookup(DeviceManagerLookup lookup) noexcept
{
    deviceLookup.store(lookup);
}

juce::AudioDeviceManager* standaloneDevices() noexcept
{
    const auto lookup = deviceLookup.load();
    return lookup != nullptr ? lookup() : nullptr;
}

} // namespace tolvane
