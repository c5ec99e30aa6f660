#pragma once

#include "framework/cursor/HouseDefault.h"
#include "framework/updates/TolvaneUpdates.h"
#include "framework/updates/UpdateChip.h"
#include "plugins/stennor/PluginProcessor.h"
#include "tuner/NoteNames.h"
#include "plugins/stennor/StennorControls.h"
#include "tuner/Tuner.h"
#include "tuner/Tunings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace stennor_ui
{

/** Whether an input counts as the computer's built-in microphone, from what the stand-alone wrapper's device
    manager says of it: its device type name and input device name. The system's own answer decides (a card on the
    computer's own buses is built in; USB, FireWire, Bluetooth and JACK are not); when the system cannot tell, the
    name decides (it contains "microphone", case ignored). An empty input name is never the microphone.
    `systemRoot` is "/" except in tests. */
bool isBuiltInMicrophone(const juce::String& deviceTypeName,
                         const juce::String& inputDeviceName,
                         const juce::File& systemRoot = juce::File("/"));

/** Stennor's face: the drawn tuner pedal, a fixed 380 x 752 component.

    It binds its controls to the processor's parameters, polls the tracker's published reading every 16 ms and
    animates a needle, a cents readout, a lock glow and marks on the strings that have locked; every 60th tick it
    tells the processor whether the input is the built-in microphone. It hosts the tuning menu and the update chip.
    What never changes is drawn once per pixel scale into `chromeCache`; each paint draws that, the display, the A4
    readout and the mute lamp.

    Start-up hooks read from the environment (all optional): TOLVANE_STENNOR_PARAMS ("id=value,..."),
    TOLVANE_STENNOR_READING ("note,string,cents,locked[,mask]": a fake reading for the life of the face),
    TOLVANE_STENNOR_MENU (a menu group to open on the second tick), TOLVANE_SNAPSHOT_DIR (an absolute folder: the
    face as "<TOLVANE_SNAPSHOT_NAME or stennor>.png" at TOLVANE_SNAPSHOT_SCALE, default 2, on the third tick, then
    the program quits; a refused name or folder, or a failed write, quits with status 1).

    Everything runs on the message thread. Menu, update and snooze callbacks hold safe pointers to the face and
    do nothing once it is gone. The state members are public so that the display, the chrome and the tests read
    them; only the face writes them. */
class StennorAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    using Reading = tolvane::tuner::Tuner::Reading;

    explicit StennorAudioProcessorEditor(stennor::StennorAudioProcessor& processor);
    ~StennorAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** One tick now: what the timer does every 16 ms. */
    void tick() { timerCallback(); }

    /** Brings the instrument selector and the tuning chip in line with the parameters. */
    void syncControls();

    /** Opens the tuning menu of the current instrument under the tuning chip (the chip's click). */
    void showTuningMenu();

    /** The guitar tuning menu: with `group` below 0 four submenus ("Standard", "Drop", "Open", "7-string"), with 0
        to 3 that group's rows alone, above 3 nothing. Items are row + 100; the row `current` is ticked. */
    juce::PopupMenu buildTuningMenu(int current, int group) const;

    /** The bass menu: "Standard" (1) and "Down 1" ... "Down 6" (2 ... 7), the one for `bassDown` ticked. */
    static juce::PopupMenu buildBassMenu(int bassDown);

    /** A menu item's text: the name, " (label)" when the row has one, three spaces, the notes lowest first. */
    static juce::String menuLine(const tolvane::tuner::GuitarTuning& row);

    /** The handler of a tuning menu opened in `mode`: writes "bassdown" (Bass) or "tuning" from a chosen item and
        forgets the tuned strings. Holds a safe pointer: nothing happens once the face is gone. */
    std::function<void(int)> tuningMenuHandler(int mode);

    /** The handler of the update check's result: hands it to the chip with a snooze action. Holds a safe pointer. */
    std::function<void(tolvane::UpdateInfo)> updateResultHandler();

    /** The MIDI notes of the strings the display shows, lowest first; returns their count (0 to 7). */
    int drawnStrings(int (&notes)[8]) const;

    /** The accidental spelling of every note name shown: 0 house, 1 flats, 2 sharps. */
    int spell() const;

    /** Renders `chromeCache` for `scale` physical pixels a unit. */
    void renderChrome(float scale);

    /** Draws the display (note, readout, meter, strings) in body coordinates. */
    void paintDisplay(juce::Graphics& g);

    /** The whole face drawn into an image at `scale` (the snapshot hook's picture). */
    juce::Image renderSnapshot(float scale);

    /** The microphone check: whether the stand-alone program's input is the built-in microphone. */
    bool inputIsBuiltInMicrophone() const;

    /** The reading the display shows: the fake one when active, else the tracker's. */
    Reading currentReading() const;

    // Seams for tests. The program leaves them as they are.
    /** The clock, in seconds: the high-resolution millisecond counter divided by 1000. */
    std::function<double()> clock;
    /** Where live readings come from: the processor's tracker, read under its sequence counter. */
    std::function<Reading()> readingSource;
    /** How the face ends the program after a snapshot, with an exit status. */
    std::function<void(int)> quit;
    /** The root of the system the microphone check reads ("/"). */
    juce::File systemRoot{"/"};

    /** What the last tick repainted. */
    enum class Repainted
    {
        nothing,
        display,
        whole
    };
    Repainted lastRepaint = Repainted::nothing;
    /** Renders of the chrome since construction. */
    int chromeRenders = 0;

    stennor::StennorAudioProcessor& processor;
    Seg modeSeg;
    MenuChip tuningChip{"menu"};
    StepKeyLook stepLook;
    juce::TextButton a4Down{juce::String::fromUTF8("\xe2\x88\x92")};
    juce::TextButton a4Up{"+"};
    Latch dingLatch{"DING"};
    FootSwitch foot{"foot"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> dingAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;

    double needle = 0.0;
    double needleRate = 0.0;
    int shownCents = 0;
    bool shownValid = false;
    double shownAt = 0.0;
    double pitchSince = 0.0;
    bool pitchPresent = false;
    bool lockShown = false;
    std::set<int> tunedStrings;
    int lastLockCount = 0;
    double lastTick = 0.0;
    double flashUntil = 0.0;
    bool flashWasOn = false;
    bool lastValid = false;
    int lastTarget = -2;
    int lastNearest = -2;
    int lastString = -1;
    Reading fakeReading = clearedReading();
    bool fakeReadingActive = false;
    int micCountdown = 0;
    int hookTick = 0;
    std::vector<float> lastParamValues;
    juce::Image chromeCache;
    float chromeScale = 1.0f;
    tolvane::TolvaneUpdates updates{"stennor", "0.1.10"};
    tolvane::UpdateChip updateChip;

private:
    void timerCallback() override;
    bool sweepParameters();
    void runStartHooks();
    void applyParameterHook();
    void applyReadingHook();
    void openMenuHook();
    void takeSnapshot();
    void followReading(double now, double dt, bool parametersChanged);
    void markLockedString(int target);

    /** A parameter's raw value (0 when missing). */
    float raw(const char* id) const;
    /** A parameter's raw value rounded half away from zero (0 when missing or not finite). */
    int rounded(const char* id) const;
    /** Writes a raw value as one gesture; nothing when the parameter is missing or the value is not finite. */
    void write(const juce::String& id, double value);

    static Reading clearedReading();

    tolvane::cursor::HouseDefault houseCursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StennorAudioProcessorEditor)
};

} // namespace stennor_ui
