#pragma once

// The tuner sheet that covers the board while the player tunes, and the focus hand-back the board's overlays use
// after a pop-up menu.

#include "board/BoardProcessor.h"
#include "tuner/NoteNames.h"
#include "tuner/Tunings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace board
{

/** Gives `overlay` the keyboard focus once a pop-up menu has closed, and keeps it there for about two seconds: a
    menu's own window takes the system's focus with it, and the board's window, when it gets it back, hands it to
    whatever held it before the menu; without the focus Escape would reach nothing. Stops early when the overlay is
    hidden or gone, or when the window loses the focus after the overlay held it (the player went elsewhere). */
void takeFocusAfterMenu(juce::Component& overlay);

/** A sheet over the whole board editor: a dim backdrop, a round paper dial whose needle swings +-90 degrees for
    +-50 cents around the nearest string of the board's tuning, the string's note, the "A 440" reference, the muted
    notice, a close button and the tuning chip. While it is open the board analyses its input and mutes its output.

    The editor creates it hidden and opens it (`open`); the sheet closes itself: close button, Escape, or a click
    that hits neither the dial nor the chip. Message thread only; the reading is copied from the tracker's
    sequence-locked publication and the menu's answer reaches the sheet through a weak reference. */
class TunerSheet : public juce::Component, private juce::Timer
{
public:
    explicit TunerSheet(BoardProcessor& boardProcessor);
    /** Stops the timer; when the sheet was still open (the window closed while tuning), unmutes the board. */
    ~TunerSheet() override;

    /** Sets `tunerActive` (asking the tracker for a fresh start when it was clear), primes the needle, shows the
        sheet in front with the keyboard focus and starts the 16 ms timer. The editor sets the bounds first. */
    void open();

    /** Stops the timer, clears `tunerActive`, hides the sheet and calls `onClose`. */
    void close();

    /** Copies the tracker's published reading (or the test frequency's computed one) into `reading`. */
    void readEngine();
    /** Advances the needle's spring to now. */
    void stepNeedle();
    /** Opens the menu of the board's three tunings over the chip. */
    void showTuningMenu();
    /** The menu's answer: tuning `result` - 1 when the sheet still exists and `result` > 0. */
    static void tuningChosen(int result, juce::Component::SafePointer<TunerSheet> sheet);

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    /** The sheet's note names: the house and flat spellings the tuner face uses. */
    static constexpr const auto& names = tolvane::tuner::noteTables::house;
    static constexpr const auto& flats = tolvane::tuner::noteTables::flats;

    /** The selected tuning row of `tolvane::tuner::kTunings`. */
    const tolvane::tuner::GuitarTuning& selectedRow() const;
    /** The name of `note` in the spelling the row calls for (flats for six strings at or below standard and
        not all at it). */
    static juce::String noteName(int note, const tolvane::tuner::GuitarTuning& row);
    /** The text of the tuning chip ("E STANDARD  ▾"). */
    juce::String chipText() const;
    /** The text of the menu item for `row` ("E Standard  ·  E A D G B E"). */
    static juce::String menuText(const tolvane::tuner::GuitarTuning& row);
    /** The big note name drawn now ("–" without a note). */
    juce::String noteText() const;
    /** The strength of the green glow at `time`: 0.22 while a lock is shown, plus a fading 0.25 after a lock. */
    double glowStrength(double time) const;
    /** The needle's colour now. */
    juce::Colour needleColour() const;
    /** The needle's angle in degrees from straight up, clockwise. */
    double needleDegrees() const;

    /** The layout for the current bounds: dial size `D`, dial unit `u`, sheet unit `s`, centre, dial corner and
        the needle's pivot. */
    struct Geometry
    {
        float D = 0, u = 0, s = 0;
        juce::Point<float> centre, corner, pivot;
        juce::Rectangle<float> closeButton, chip;
    };
    Geometry geometry() const;

    /** Seconds; the high-resolution clock unless a test sets `clock`. */
    double now() const;

    // State (see the class comment); public for the editor and the tests.
    BoardProcessor& processor;
    tolvane::tuner::Tuner::Reading reading;
    int lastLockCount = 0;
    double flashStart = -10.0;
    double needle = 0.0;
    double needleRate = 0.0;
    double pitchSince = 0.0;
    double lastStep = 0.0;
    bool pitchPresent = false;
    bool lockShown = false;
    /** Test frequency (Hz) from QUORREL_BOARD_TUNER_HZ; 0 (off) unless that is a finite number above 0. */
    double testHz = 0.0;
    std::function<void()> onClose;
    /** Replaces the clock (tests). */
    std::function<double()> clock;

    /** The test frequency a text names: its decimal value when finite and above 0, else 0. */
    static double parseTestHz(const char* text);

    /** One 16 ms tick: reading, needle, lock event, repaint. */
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerSheet)
};

} // namespace board
