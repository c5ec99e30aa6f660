#pragma once

// A program whose audio device did not open says so on its face, in one line, with the device's own reason and
// the way to another device ("Options", the stand-alone window's menu), until a device opens.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane
{

/** Why a JACK client cannot open now, as the JACK library answers an attempt (the server is not running, its
    shared memory cannot be reached, it runs another version...); empty when one opens. The attempt never starts
    a server. Message thread. */
juce::String jackClientProblem();

/** Why `devices` has no device open: for a JACK set-up, `jackClientProblem()`; else that no device of its kind
    could be opened. */
juce::String deviceProblem(juce::AudioDeviceManager& devices);

/** The line a face shows while no audio device is open: "No sound: <reason>. "Options" picks another device." */
juce::String deviceProblemText(const juce::String& reason);

/** One line across the top of its parent (the window's content, over the face) while `devices` has no device
    open; it goes when one opens and comes back if the device is lost. `reason` is asked each time it shows. */
class DeviceProblemLine final : public juce::Component, private juce::ChangeListener
{
public:
    static constexpr int kHeight = 24;

    DeviceProblemLine(juce::AudioDeviceManager& devices, std::function<juce::String()> reason);
    ~DeviceProblemLine() override;

    /** What the line says; empty while a device is open. */
    const juce::String& text() const noexcept { return shown; }

    void paint(juce::Graphics& g) override;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void update();
    void place();

    juce::AudioDeviceManager& devices;
    std::function<juce::String()> reason;
    juce::String shown;
};

} // namespace tolvane
