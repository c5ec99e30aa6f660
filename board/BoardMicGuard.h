#pragma once

// The guard against a laptop's built-in microphone feeding back through the board's high-gain stages: the warning
// card, the decision on the processor's flags and the device check.

#include "board/BoardProcessor.h"
#include "framework/platform/InputDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace board
{

/** The colours and lettering of the warning card. */
namespace notice
{
inline const juce::Colour bg{0xF0120D09};
inline const juce::Colour warnRed{0xFFC22A1F};
inline const juce::Colour warnText{0xFFE8604C};
inline const juce::Colour cream{0xFFEFE6D2};
inline const juce::Colour dimCream{0xFFCFC4AB};
inline const juce::Colour brassHi{0xFFF2D489};
inline const juce::Colour brassMid{0xFFC39B46};
} // namespace notice

/** The warning card in the middle of the board: "WARNING", "BUILT-IN MIC OFF", the message naming the stages, the
    "USE THE MIC ANYWAY" button and a corner close. Only the two buttons take the pointer; the rest of the card lets
    clicks through to the board. Drawn in pixels scaled by `scale` (the editor's canvas scale). */
class MicNotice : public juce::Component
{
public:
    MicNotice() = default;
    ~MicNotice() override = default;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    /** The main button and the close button in the notice's pixels. */
    juce::Rectangle<float> mainButton() const;
    juce::Rectangle<float> closeButton() const;

    std::function<void()> onUseAnyway;
    std::function<void()> onClose;
    juce::String message;
    float scale = 1.0f;
    /** 0 nothing, 1 over the main button, 2 over the close button. */
    int hover = 0;

private:
    int zoneAt(juce::Point<float> p) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MicNotice)
};

namespace micguard
{
/** The notice's text for the stages on ("Harnet", "Vantrel" or both); empty when neither is on. */
juce::String message(bool fuzzOn, bool ampOn);

/** The fuzz (pedal 1) is on. */
bool fuzzOn(BoardProcessor& processor);
/** The amp is engaged with a model in rig A's amp slot. */
bool ampOn(BoardProcessor& processor);

/** What the device check learns from the stand-alone wrapper. */
struct InputInUse
{
    bool haveWrapper = false;
    /** The input device's name, empty when no input channel is in use. */
    juce::String inputName;
    /** The current device type's name ("ALSA", "JACK"...). */
    juce::String typeName;
};

/** Reads `devices` (null: no stand-alone wrapper, the board is hosted). */
InputInUse inputInUse(juce::AudioDeviceManager* devices);

/** Decides whether an input is the built-in microphone. */
using Classifier = std::function<tolvane::InputDeviceKind(const juce::String& type, const juce::String& name)>;

/** One device check on `processor`'s flags: a built-in input sets `micBlock`; any other input, no input or no
    wrapper clears it and the player's override. `fake` is the test hook: 1 forces built-in (never clearing the
    override), 0 forces not built-in, -1 asks `classify`. */
void deviceCheck(BoardProcessor& processor, const InputInUse& input, int fake, const Classifier& classify);

using tolvane::standaloneDevices;
} // namespace micguard

} // namespace board
