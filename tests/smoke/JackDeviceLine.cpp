// A program whose device set-up names JACK while no JACK server runs, then one that starts: the face's device line
// (DeviceProblemLine) over Sodrin's face, with the wrapper's device manager opened as the stand-alone wrapper
// opens it (tests/smoke/jack-device-line.sh names the server in JACK_DEFAULT_SERVER and starts it on cue).
//
//   jack-device-line PICTURE_FOLDER READY_FILE
//
// 1. The set-up names JACK; no device opens; the line says why, in JACK's terms, and that "Options" chooses
//    another device: "device-line.png" in the folder is the face with it.
// 2. READY_FILE is made: the script starts the server. Once a client can open, the player's choice in "Options"
//    is made (JACK's devices listed again, its first one picked): the device opens and plays, and the line goes
//    ("device-line-gone.png").
//
// Prints what it saw; exits 0 when all held, 1 when something did not, 2 when the server never answered.
#include "framework/fonts/Fonts.h"
#include "framework/platform/DeviceProblem.h"
#include "plugins/sodrin/PluginEditor.h"
#include "plugins/sodrin/PluginProcessor.h"

#include <JuceModules.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
class Counter final : public juce::AudioIODeviceCallback
{
public:
    std::atomic<int> blocks{0};
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear(outputs[c], numSamples);
        blocks.fetch_add(1);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

bool writePicture(juce::Component& face, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() &&
           juce::PNGImageFormat().writeImageToStream(face.createComponentSnapshot(face.getLocalBounds()), out);
}

void runFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

int check(const juce::File& folder, const juce::File& ready)
{
    juce::AudioDeviceManager devices;
    const auto setup = juce::parseXML(R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"
                                                      audioInputDeviceName="system"/>)");
    devices.initialise(2, 2, setup.get(), true);
    Counter counter;
    devices.addAudioCallback(&counter);

    // The window's content as the wrapper makes it: the face, and the line over it.
    sodrin::SodrinAudioProcessor processor;
    processor.setFaceMaker(tolvane::pedal::makeFace<sodrin::Face, sodrin::SodrinAudioProcessor>);
    std::unique_ptr<juce::AudioProcessorEditor> face(processor.createEditor());
    juce::Component content;
    content.setSize(face->getWidth(), face->getHeight());
    content.addAndMakeVisible(*face);
    tolvane::DeviceProblemLine line(devices);
    content.addChildComponent(line);
    line.showOver(face.get());
    runFor(300);

    bool ok = true;
    const auto expect = [&ok](bool held, const char* what)
    {
        std::printf("%s: %s\n", held ? "held" : "FAILED", what);
        ok = ok && held;
    };
    std::printf("without a server the line says: %s\n", line.text().toRawUTF8());
    expect(devices.getCurrentAudioDevice() == nullptr, "no device opens without a server");
    expect(line.isVisible() && line.getBounds() == face->getBounds().withHeight(line.getHeight()),
           "the line shows across the top of the face");
    expect(line.text().contains("JACK server is not running") && line.text().contains("\"Options\""),
           "it gives JACK's reason and names \"Options\"");
    expect(writePicture(content, folder.getChildFile("device-line.png")), "its picture was written");

    ready.create();
    bool answered = false;
    for (int i = 0; i < 300 && !answered; ++i)
    {
        runFor(200);
        answered = tolvane::jackClientProblem().isEmpty();
    }
    if (!answered)
    {
        std::printf("the server never answered\n");
        return 2;
    }

    // What the player does in "Options": the device list is read again, JACK chosen and its device picked.
    juce::AudioIODeviceType* jack = nullptr;
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            jack = type;
    if (jack == nullptr)
        return 1;
    jack->scanForDevices();
    devices.setCurrentAudioDeviceType("JACK", true);
    auto chosen = devices.getAudioDeviceSetup();
    chosen.outputDeviceName = jack->getDeviceNames(false)[0];
    chosen.inputDeviceName = jack->getDeviceNames(true)[0];
    const auto error = devices.setAudioDeviceSetup(chosen, true);
    for (int i = 0; i < 50 && counter.blocks.load() < 20; ++i)
        runFor(100);
    runFor(300);
    std::printf("picked \"%s\": %s\n", chosen.outputDeviceName.toRawUTF8(),
                error.isEmpty() ? "opened" : error.toRawUTF8());
    expect(devices.getCurrentAudioDevice() != nullptr && counter.blocks.load() >= 20, "the device opens and plays");
    expect(!line.isVisible() && line.text().isEmpty(), "the line has gone");
    expect(writePicture(content, folder.getChildFile("device-line-gone.png")), "its picture was written");
    devices.removeAudioCallback(&counter);
    devices.closeAudioDevice();
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::printf("usage: jack-device-line PICTURE_FOLDER READY_FILE\n");
        return 1;
    }
    int result = 1;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        tolvane::fonts::install();
        result = check(juce::File(argv[1]), juce::File(argv[2]));
    }
    return result;
}
