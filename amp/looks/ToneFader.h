#pragma once

// The amp face's value controls: the brass-capped tone fader, the knobs' slider class, and the lenient reader
// of typed numbers. A double-click never resets a value: it asks the owner for typed entry. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrel_ui
{
namespace bk
{

/** A fader's drawing geometry in component pixels; the face's layout supplies its own. */
struct FaderGeometry
{
    float trackWidth = 8;     ///< width of the track slot
    float trackLength = 118;  ///< height of the track slot
    float capWidth = 34;      ///< width of the brass cap
    float capHeight = 18;     ///< height of the brass cap
    float readoutHeight = 24; ///< height of the value readout band at the top
    float gap = 7;            ///< between readout and track, and between track and label
    float tickWidth = 26;     ///< width of the four scale ticks
    float zeroMarkWidth = 32; ///< width of the 0 dB mark
    float valueSize = 10;     ///< font height of the readout
    float labelSize = 10;     ///< font height of the label
    float labelTracking = 2;  ///< letter spacing of the label
};

/** A vertical fader with its own readout, scale, track, value bar, brass cap and label. Decibels (-12..12
    around a 0 dB mark) unless `plainNumber`. The owner sets the flags and geometry and repaints. */
class ToneFader : public juce::Slider
{
public:
    /** The fader's own look: no thumb radius, and the slider's active area exactly the cap's travel. */
    class Look : public juce::LookAndFeel_V4
    {
    public:
        explicit Look(ToneFader& owner) : fader(&owner) {}

        int getSliderThumbRadius(juce::Slider&) override { return 0; }
        juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;

        ToneFader* fader;
    };

    explicit ToneFader(juce::String label);
    ~ToneFader() override;

    std::function<void(ToneFader&)> onDoubleClick; ///< typed-entry request
    bool typing = false;                           ///< a typed-value box covers the readout: no readout
    bool plainNumber = false;                      ///< a plain number rather than decibels
    bool empty = false;                            ///< a place without a control: no readout, 0 dB mark or value bar
    Look look{*this};
    FaderGeometry geometry;
    juce::String label;

    /** What the readout shows for the current value ("+3.5 dB", "0.0 dB", or "5.0" for a plain number). */
    juce::String readoutText() const;

    void mouseDoubleClick(const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
};

/** Reads a number out of typed text leniently: commas as points, leading junk skipped, the first run of
    sign, digits and points read ("+3.5 dB" 3.5, "-6,5" -6.5, "12abc3" 12, "1e3" 1). `ok` is false, and the
    result 0, when that run holds no digit or reads as infinity or not-a-number. */
double typedNumber(const juce::String& text, bool& ok);

} // namespace bk

/** The knobs' slider: no text box, and a double-click that only calls `onDoubleClick`. */
class TypeableSlider : public juce::Slider
{
public:
    TypeableSlider();

    std::function<void()> onDoubleClick;

    void mouseDoubleClick(const juce::MouseEvent&) override;
};

} // namespace vantrel_ui
