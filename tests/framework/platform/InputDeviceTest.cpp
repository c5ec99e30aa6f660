#include "framework/platform/InputDevice.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
using tolvane::InputDeviceKind;
namespace fs = std::filesystem;

/** A made-up machine: the cards list of /proc and the sysfs links that name each card's bus. */
class FakeMachine
{
public:
    FakeMachine()
    {
        fs::create_directories(root / "proc/asound");
        std::ofstream(root / "proc/asound/cards") << " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                                     "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                                     " 1 [CODEC          ]: USB-Audio - USB Audio CODEC\n"
                                                     "                      Burr-Brown from TI USB Audio CODEC\n"
                                                     " 2 [Audio          ]: USB-Audio - USB Audio\n"
                                                     "                      Generic USB Audio at usb-1\n"
                                                     " 3 [sofhdadsp      ]: sof-hda-dsp - sof-hda-dsp\n"
                                                     "                      LENOVO-20XW\n"
                                                     " 4 [Saffire        ]: Dice - Saffire Pro 24\n"
                                                     "                      Focusrite Saffire Pro 24 on fw\n"
                                                     "10 [Virtual        ]: Dummy - Virtual Card\n"
                                                     "                      Virtual card without a device\n";
        bus(0, "../../../bus/pci");
        bus(1, "../../../../bus/usb");
        bus(2, "../../../../bus/usb");
        bus(3, "../../../bus/platform");
        bus(4, "../../../bus/firewire");
        fs::create_directories(root / "sys/class/sound/card10"); // no device link at all
    }

    juce::File file() const { return juce::File(juce::String::fromUTF8(root.c_str())); }

private:
    void bus(int card, const char* target)
    {
        const auto device = root / ("sys/class/sound/card" + std::to_string(card)) / "device";
        fs::create_directories(device);
        fs::create_symlink(target, device / "subsystem");
    }

    fs::path root = tolvane::test::temporaryFolder();
};

TEST(InputDevice, ClassifiesAlsaInputsByTheirCardsBus)
{
    const FakeMachine machine;
    const struct
    {
        const char* type;
        const char* name;
        InputDeviceKind kind;
    } cases[] = {
        {"ALSA HW", "HDA Intel PCH, ALC892 Analog", InputDeviceKind::builtIn},
        {"ALSA", "HDA Intel PCH, ALC892 Analog; Front output / input", InputDeviceKind::builtIn},
        {"ALSA HW", "USB Audio CODEC, USB Audio", InputDeviceKind::external},
        {"ALSA", "USB Audio CODEC, USB Audio; Direct hardware device without any conversions",
         InputDeviceKind::external},
        {"ALSA HW", "USB Audio, USB Audio (2)", InputDeviceKind::external},
        {"ALSA HW", "sof-hda-dsp, HDA Analog (*)", InputDeviceKind::builtIn},
        {"ALSA HW", "Saffire Pro 24, Saffire Pro 24 {0}", InputDeviceKind::external},
        {"ALSA HW", "Virtual Card, Virtual PCM", InputDeviceKind::unknown},
        {"ALSA", "Default ALSA Input", InputDeviceKind::unknown},
        {"ALSA", "Pulseaudio input", InputDeviceKind::unknown},
        {"ALSA HW", "HDA Intel PCH", InputDeviceKind::unknown}, // a card name alone names no input
        {"ALSA HW", "", InputDeviceKind::unknown},
        {"JACK", "system", InputDeviceKind::external},
        {"JACK", "HDA Intel PCH, ALC892 Analog", InputDeviceKind::external},
    };

    for (const auto& c : cases)
        EXPECT_EQ(tolvane::classifyInputDevice(c.type, c.name, machine.file()), c.kind) << c.type << " / " << c.name;
}

TEST(InputDevice, MachineWithoutSoundCardsKnowsNothing)
{
    const auto empty = juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str()));
    EXPECT_EQ(tolvane::classifyInputDevice("ALSA HW", "HDA Intel PCH, ALC892 Analog", empty), InputDeviceKind::unknown);
}

} // namespace
