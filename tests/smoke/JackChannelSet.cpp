// The stand-alone programs' JACK device keeps one channel set while a patchbay re-patches it: JUCE's device, as our
// shared build makes it, opened on the JACK server named by JACK_DEFAULT_SERVER (tests/smoke/jack-channel-set.sh
// starts a private one), with two inputs and two outputs connected to the server's own ports.
//
//   jack-channel-set
//
// A client of its own then breaks and makes connections to the device's ports, as a player's patchbay would, and
// the device's callback is watched: it must keep being called, always with two inputs and two outputs, and never be
// stopped and started again. A device that counted only connected ports as channels would stop its callback, change
// its channel set and start again on every change, and a process call that had counted the old set could then hand
// the program a channel count it was not prepared for.
//
// Prints what it saw and exits 0 when the channel set held, 1 when it did not, 2 when JACK could not be reached.
#include <JuceModules.h>

#include <jack/jack.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kChannels = 2;

/** Counts the device's calls, and every channel count other than two it was given. */
class Watcher : public juce::AudioIODeviceCallback
{
public:
    std::atomic<int> starts{0}, stops{0}, blocks{0}, otherCounts{0};

    void audioDeviceIOCallbackWithContext(const float* const*, int numInputs, float* const* outputs, int numOutputs,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        if (numInputs != kChannels || numOutputs != kChannels)
            otherCounts.fetch_add(1);
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear(outputs[c], numSamples);
        blocks.fetch_add(1);
    }

    void audioDeviceAboutToStart(juce::AudioIODevice*) override { starts.fetch_add(1); }
    void audioDeviceStopped() override { stops.fetch_add(1); }
};

/** Runs the message loop (the device hears of connection changes there) until the callback has played `blocks`
    more blocks or 5 s have passed; false when it stalled. */
bool playOn(Watcher& watcher, int blocks)
{
    const int until = watcher.blocks.load() + blocks;
    for (int waited = 0; waited < 5000; waited += 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (watcher.blocks.load() >= until)
            return true;
    }
    return false;
}

/** The first port connected to the server's port `serverPort`: the device's own, right after it opened. */
std::string devicePort(jack_client_t* patchbay, const char* serverPort)
{
    jack_port_t* port = jack_port_by_name(patchbay, serverPort);
    const char** connections = port != nullptr ? jack_port_get_all_connections(patchbay, port) : nullptr;
    std::string name = connections != nullptr && connections[0] != nullptr ? connections[0] : "";
    if (connections != nullptr)
        jack_free(connections);
    return name;
}

int check()
{
    jack_status_t status{};
    jack_client_t* patchbay = jack_client_open("patchbay", JackNoStartServer, &status);
    if (patchbay == nullptr)
    {
        std::printf("no JACK server answered (status %d)\n", static_cast<int>(status));
        return 2;
    }

    juce::AudioDeviceManager manager;
    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : manager.getAvailableDeviceTypes())
        if (t->getTypeName() == "JACK")
            type = t;
    if (type == nullptr)
    {
        std::printf("the build offers no JACK device\n");
        return 1;
    }
    type->scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type->createDevice("system", "system"));
    if (device == nullptr)
    {
        std::printf("no JACK device named system\n");
        return 1;
    }
    juce::BigInteger both;
    both.setRange(0, kChannels, true);
    const juce::String error = device->open(both, both, 48000.0, 256);
    if (error.isNotEmpty())
    {
        std::printf("the device did not open: %s\n", error.toRawUTF8());
        return 1;
    }
    Watcher watcher;
    device->start(&watcher);

    bool ok = playOn(watcher, 20);
    const std::string in1 = devicePort(patchbay, "system:capture_1");
    const std::string in2 = devicePort(patchbay, "system:capture_2");
    const std::string out1 = devicePort(patchbay, "system:playback_1");
    if (in1.empty() || in2.empty() || out1.empty())
    {
        std::printf("the device's ports are not connected to the server's after it opened\n");
        return 1;
    }

    // Re-patched as a player would: an input and an output unplugged, then plugged in again elsewhere, then back.
    struct Change
    {
        bool connect;
        const char* from;
        std::string to;
        bool outputSide;
    };
    const Change changes[] = {
        {false, "system:capture_1", in1, false}, {false, "", "system:playback_1", true},
        {true, "system:capture_2", in1, false},  {true, "", "system:playback_2", true},
        {false, "system:capture_2", in1, false}, {true, "system:capture_1", in1, false},
        {true, "", "system:playback_1", true},
    };
    for (const Change& c : changes)
    {
        const char* source = c.outputSide ? out1.c_str() : c.from;
        const char* destination = c.to.c_str();
        const int result = c.connect ? jack_connect(patchbay, source, destination)
                                     : jack_disconnect(patchbay, source, destination);
        if (result != 0)
            std::printf("could not %s %s and %s (%d)\n", c.connect ? "connect" : "disconnect", source, destination,
                        result);
        if (!playOn(watcher, 20))
        {
            std::printf("the callback stalled after %s %s and %s\n", c.connect ? "connecting" : "disconnecting", source,
                        destination);
            ok = false;
        }
    }

    const juce::BigInteger activeIn = device->getActiveInputChannels();
    const juce::BigInteger activeOut = device->getActiveOutputChannels();
    device->stop();
    device->close();
    jack_client_close(patchbay);

    std::printf("blocks %d, starts %d, stops %d, blocks with other channel counts %d, active %d in %d out\n",
                watcher.blocks.load(), watcher.starts.load(), watcher.stops.load(), watcher.otherCounts.load(),
                activeIn.countNumberOfSetBits(), activeOut.countNumberOfSetBits());
    ok = ok && watcher.starts.load() == 1 && watcher.stops.load() == 1 && watcher.otherCounts.load() == 0 &&
         activeIn.countNumberOfSetBits() == kChannels && activeOut.countNumberOfSetBits() == kChannels;
    std::printf(ok ? "the channel set held\n" : "the channel set changed under the callback\n");
    return ok ? 0 : 1;
}
} // namespace

int main()
{
    int result = 1;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = check();
    }
    return result;
}
