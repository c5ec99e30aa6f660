#include "framework/platform/DeviceProblem.h"

#include <dlfcn.h>

#if __has_include(<jack/jack.h>)
#include <jack/jack.h>
#define TOLVANE_HAS_JACK_HEADERS 1
#endif

namespace tolvane
{

juce::String jackClientProblem()
{
#ifdef TOLVANE_HAS_JACK_HEADERS
    // The library is opened at run time, as JUCE opens it: a machine without JACK still runs the programs.
    void* library = ::dlopen("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        return "JACK is not installed";
    using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    using Close = int (*)(jack_client_t*);
    const auto open = reinterpret_cast<Open>(::dlsym(library, "jack_client_open"));
    const auto close = reinterpret_cast<Close>(::dlsym(library, "jack_client_close"));
    juce::String problem;
    if (open == nullptr || close == nullptr)
        problem = "the JACK library on this machine is incomplete";
    else
    {
        jack_status_t status{};
        if (auto* client = open("tolvane-device-check", JackNoStartServer, &status))
            close(client);
        else if ((status & JackServerFailed) != 0)
            problem = "the JACK server is not running or cannot be started";
        else if ((status & JackVersionError) != 0)
            problem = "the JACK server runs another version of JACK";
        else if ((status & JackShmFailure) != 0)
            problem = "the JACK server's shared memory cannot be reached";
        else if ((status & JackServerError) != 0)
            problem = "the JACK server could not be reached";
        else
            problem = "the JACK server refused a client";
    }
    ::dlclose(library);
    return problem;
#else
    return "this build has no JACK";
#endif
}

juce::String deviceProblem(juce::AudioDeviceManager& devices)
{
    juce::String type = devices.getCurrentAudioDeviceType();
    if (const auto setup = devices.createStateXml())
        if (setup->hasAttribute("deviceType"))
            type = setup->getStringAttribute("deviceType");
    if (type == "JACK")
    {
        const auto problem = jackClientProblem();
        return problem.isNotEmpty() ? problem : "no JACK device is open";
    }
    return type.isNotEmpty() ? "no " + type + " audio device could be opened" : "no audio device could be opened";
}

juce::String deviceProblemText(const juce::String& reason)
{
    return "No sound: " + reason + ". \"Options\" picks another device.";
}

DeviceProblemLine::DeviceProblemLine(juce::AudioDeviceManager& d) : devices(d)
{
    setInterceptsMouseClicks(false, false);
    devices.addChangeListener(this);
    update();
}

DeviceProblemLine::~DeviceProblemLine()
{
    devices.removeChangeListener(this);
}

void DeviceProblemLine::changeListenerCallback(juce::ChangeBroadcaster*)
{
    update();
}

void DeviceProblemLine::update()
{
    const bool open = devices.getCurrentAudioDevice() != nullptr;
    shown = open ? juce::String() : deviceProblemText(deviceProblem(devices));
    setVisible(!open);
    if (!open)
        toFront(false);
    repaint();
}

void DeviceProblemLine::parentHierarchyChanged()
{
    place();
}

void DeviceProblemLine::parentSizeChanged()
{
    place();
}

void DeviceProblemLine::showOver(juce::Component* face)
{
    over = face;
    place();
}

void DeviceProblemLine::place()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    auto area = parent->getLocalBounds();
    if (over != nullptr && over->getParentComponent() == parent)
        area = parent->getLocalArea(over, over->getLocalBounds());
    setBounds(area.withHeight(kHeight));
}

void DeviceProblemLine::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xf0a32020));
    g.setColour(juce::Colours::white);
    // One line however narrow the face: smaller type first, then narrower letters.
    const auto area = getLocalBounds().reduced(6, 0);
    juce::Font font(14.0f);
    while (font.getHeight() > 10.0f && font.getStringWidthFloat(shown) * 0.8f > static_cast<float>(area.getWidth()))
        font.setHeight(font.getHeight() - 0.5f);
    g.setFont(font);
    g.drawFittedText(shown, area, juce::Justification::centred, 1, 0.7f);
}

} // namespace tolvane
