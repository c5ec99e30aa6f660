// The microphone guard's parts: the warning card's geometry, hits, hover and clicks, its message for the stages
// on, the device check on the processor's flags (the test hook, no wrapper, no input in use, and a classification
// over a made-up machine), and a picture of the card.
#include "board/BoardMicGuard.h"
#include "tests/board/face/FaceSupport.h"

#include <filesystem>
#include <fstream>

namespace
{
using namespace board::test;
using board::BoardProcessor;
using board::MicNotice;
namespace micguard = board::micguard;
namespace fs = std::filesystem;

TEST(MicNotice, GeometryHitsHoverAndClicks)
{
    MicNotice n;
    n.scale = 8.0f / 7.0f;
    n.setSize(480, 203);
    const auto B = n.mainButton(), C = n.closeButton();
    EXPECT_NEAR(B.getX(), 108.57, 0.005);
    EXPECT_NEAR(B.getY(), 150.43, 0.005);
    EXPECT_NEAR(B.getWidth(), 262.86, 0.005);
    EXPECT_NEAR(B.getHeight(), 36.57, 0.005);
    EXPECT_NEAR(C.getX(), 441.14, 0.005);
    EXPECT_NEAR(C.getY(), 9.14, 0.005);
    EXPECT_NEAR(C.getWidth(), 29.71, 0.005);

    EXPECT_FALSE(n.hitTest(240, 101)) << "the card's centre goes to the board";
    EXPECT_TRUE(n.hitTest(240, 160));
    EXPECT_TRUE(n.hitTest(450, 20));
    EXPECT_FALSE(n.hitTest(108, 160)) << "left of B";

    n.mouseMove(mouse(n, {240, 160}, {240, 160}));
    EXPECT_EQ(n.hover, 1);
    n.mouseExit(mouse(n, {240, 100}, {240, 100}));
    EXPECT_EQ(n.hover, 0);
    n.mouseMove(mouse(n, {450, 20}, {450, 20}));
    EXPECT_EQ(n.hover, 2);

    int anyway = 0, closes = 0;
    n.onUseAnyway = [&] { ++anyway; };
    n.onClose = [&] { ++closes; };
    n.mouseUp(mouse(n, {240, 160}, {240, 160}));
    n.mouseUp(mouse(n, {450, 20}, {450, 20}));
    n.mouseUp(mouse(n, {240, 101}, {240, 101}));
    EXPECT_EQ(anyway, 1);
    EXPECT_EQ(closes, 1);
}

TEST(MicGuard, MessagesNameTheStagesOn)
{
    EXPECT_EQ(micguard::message(false, false), "");
    EXPECT_TRUE(micguard::message(true, false).startsWith("Harnet is a high-gain pedal and"));
    EXPECT_TRUE(micguard::message(true, false).endsWith("through it."));
    EXPECT_TRUE(micguard::message(false, true).startsWith("Vantrel is a high-gain pedal"));
    EXPECT_EQ(micguard::message(true, true),
              "Harnet and Vantrel are high-gain pedals and can feed back loudly through the built-in mic, on "
              "speakers or headphones. Plug in an interface to play your guitar or synth through them.");

    BoardProcessor processor;
    EXPECT_FALSE(micguard::fuzzOn(processor));
    processor.parameters.getParameter(juce::String(board::kPedals[1].id) + "_on")->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(micguard::fuzzOn(processor));
    processor.amp->parameterTree().getParameter("engaged")->setValueNotifyingHost(1.0f);
    EXPECT_FALSE(micguard::ampOn(processor)) << "engaged with an empty amp slot";
}

/** A made-up machine: an onboard card on pci and a USB interface. */
struct FakeMachine
{
    FakeMachine()
    {
        fs::create_directories(root / "proc/asound");
        std::ofstream(root / "proc/asound/cards") << " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                                     "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                                     " 1 [CODEC          ]: USB-Audio - USB Audio CODEC\n"
                                                     "                      Burr-Brown from TI USB Audio CODEC\n";
        link(0, "../../../bus/pci");
        link(1, "../../../../bus/usb");
    }
    void link(int card, const char* target)
    {
        const auto device = root / ("sys/class/sound/card" + std::to_string(card)) / "device";
        fs::create_directories(device);
        fs::create_symlink(target, device / "subsystem");
    }
    micguard::Classifier classifier() const
    {
        const juce::File folder(juce::String::fromUTF8(root.c_str()));
        return [folder](const juce::String& type, const juce::String& name)
        { return tolvane::classifyInputDevice(type, name, folder); };
    }
    fs::path root = tolvane::test::temporaryFolder();
};

TEST(MicGuard, DeviceCheckOnTheFlags)
{
    const FakeMachine machine;
    const auto classify = machine.classifier();
    BoardProcessor processor;
    const micguard::InputInUse builtIn{true, "HDA Intel PCH, ALC892 Analog", "ALSA HW"};
    const micguard::InputInUse usb{true, "USB Audio CODEC, USB Audio", "ALSA HW"};
    const micguard::InputInUse jack{true, "system", "JACK"};
    const micguard::InputInUse server{true, "Default ALSA Input", "ALSA"};
    const micguard::InputInUse noInput{true, "", "ALSA HW"};
    const micguard::InputInUse hosted{};

    micguard::deviceCheck(processor, builtIn, -1, classify);
    EXPECT_TRUE(processor.micBlock.load());
    processor.micBlockOverride = true; // "USE THE MIC ANYWAY"
    micguard::deviceCheck(processor, builtIn, -1, classify);
    EXPECT_TRUE(processor.micBlockOverride.load()) << "lasts while the built-in input stays";

    for (const auto* other : {&usb, &jack, &server, &noInput, &hosted})
    {
        processor.micBlock = true;
        processor.micBlockOverride = true;
        micguard::deviceCheck(processor, *other, -1, classify);
        EXPECT_FALSE(processor.micBlock.load()) << other->typeName << " / " << other->inputName;
        EXPECT_FALSE(processor.micBlockOverride.load()) << other->typeName << " / " << other->inputName;
    }

    micguard::deviceCheck(processor, builtIn, 0, classify); // the hook's "0": never built in
    EXPECT_FALSE(processor.micBlock.load());
    processor.micBlockOverride = true;
    micguard::deviceCheck(processor, hosted, 1, classify); // the hook's "1": always, keeping the override
    EXPECT_TRUE(processor.micBlock.load());
    EXPECT_TRUE(processor.micBlockOverride.load());

    EXPECT_FALSE(micguard::inputInUse(nullptr).haveWrapper);
    EXPECT_EQ(micguard::standaloneDevices(), nullptr) << "no program installed a look-up";
}

TEST(MicNotice, Picture)
{
    MicNotice n;
    n.scale = 2.0f * 8.0f / 7.0f;
    n.setSize(960, 406);
    n.message = micguard::message(true, true);
    n.hover = 1;
    writePicture(snapshot(n), "micnotice");
}

} // namespace
