#pragma once

// A program whose audio device did not open says so on its face, in one line, with the device's own reason and
// the way to another device ("Options", the stand-alone window's menu), until a device opens.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

/** One line across the top of the face it is shown over (or of its parent, without one) while `devices` has no
    device open, with `deviceProblem`'s reason, asked each time it shows; it goes when one opens. */
class DeviceProblemLine final : public juce::Component, private juce::ChangeListener
{
public:
    static constexpr int kHeight = 24;

    explicit DeviceProblemLine(juce::AudioDeviceManager& devices);
    ~DeviceProblemLine() override;

    /** Lies over the top of `face`, a component beside it in its parent (the stand-alone window's content holds the
        face and, above it, the wrapper's own notices, which stay in sight). */
    void showOver(juce::Component* face);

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
    juce::String shown;
    juce::Component::SafePointer<juce::Component> over;
};

} // namespace tolvane
