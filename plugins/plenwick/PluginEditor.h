#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/plenwick/PlenwickLoadChip.h"
#include "plugins/plenwick/PluginProcessor.h"

#include <array>
#include <functional>
#include <memory>

/** Plenwick's colours, 32-bit ARGB. */
namespace plenwick_ui::col
{
inline const juce::Colour lite1{0xfffff3d6};    // lamp light, lit bulbs, the LOAD chip's dot
inline const juce::Colour lite2{0xffe6c766};    // the preset bar's accent and the update chip
inline const juce::Colour lite3{0xff8a6a1e};    // title rules, the record label's rim
inline const juce::Colour bone{0xff2a2010};     // title and version
inline const juce::Colour label{0xff2e2410};    // knob names, the maker's word, the chrome's ink
inline const juce::Colour faint{0xff6b5b2e};    // award name, status line
inline const juce::Colour ledwhite{0xfff6eccb}; // the power lamp while on
inline const juce::Colour body1{0xffd9b95c};    // enclosure gradient, start
inline const juce::Colour body2{0xffb28c2e};    // enclosure gradient, middle
inline const juce::Colour body3{0xff77591a};    // enclosure gradient, end; the record label
inline const juce::Colour goldMid{0xff4a3a14};  // motto, "BYPASS", readouts, the LOAD chip
} // namespace plenwick_ui::col

namespace plenwick_ui
{

using FootSwitch = tolvane::widgets::FootSwitch;

/** A readable roar recording from a file: its mono mix (the first six seconds at most) and rate, or the
    sentence that says why the file cannot be used. */
struct RoarFile
{
    std::vector<float> samples;
    double rate = 48000.0;
    juce::String problem;
};

/** Reads a user file for the roar: only a regular file of at most 64 MB, opened through the shell's checked
    reader of a player's audio files (its kind, channels, sample size, rate and length judged from its header
    before a sample is read; a rate above 768 kHz or a length under 9 samples is refused) and mixed to mono.
    Message thread. */
RoarFile readRoarFile(const juce::File& file);

/** The record's colours at fame f: the disc and the highlights. */
std::pair<juce::Colour, juce::Colour> recordColours(float fame);
/** The award named at fame f. */
juce::String awardName(float fame);
/** The heckle readout: "MERCIFUL" at or below 0.004, "TOUGH ROOM" at or above 0.996, else the per cent. */
juce::String heckleText(float value);
/** The LOAD chip's caption for a roar sample named `name`. */
juce::String loadCaption(const juce::String& name);

/** The face of the crowd pedal: a gold pedal with a rail of eight stage lamps that follow the crowd, a spinning
    record that turns gold and platinum with the fame, a status line, four knobs with readouts, the LOAD chip
    for the roar sample, the power lamp over the foot switch (the shell adds the preset bar, the lettering, the
    veil and the update chip). Message thread only. */
class PlenwickAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit PlenwickAudioProcessorEditor(plenwick::PlenwickAudioProcessor& processor);
    ~PlenwickAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** The LOAD chip's caption from the processor's roar name. */
    void refreshLoadBtn();
    /** Opens the sample menu under the LOAD chip. */
    void showSampleMenu();
    /** Acts on the sample menu's item `id` (1 load a file, 2 the example, 3 clear). */
    void sampleMenuChosen(int id);
    /** Adopts the embedded example recording. */
    void useExample();
    /** Opens the chooser (`chooseRoarFile`); its answer goes to `roarChosen`. */
    void openRoarChooser();
    /** Adopts the chosen file, or tells why it cannot be used and changes nothing. */
    void roarChosen(const juce::File& file);

    /** How a file is chosen: the default opens a `juce::FileChooser` in the music folder. Tests replace it. */
    std::function<void(std::function<void(const juce::File&)>)> chooseRoarFile;
    /** How a refused file is told: the default is a small alert over the face. */
    std::function<void(const juce::String&)> reportRoarProblem;

    plenwick::PlenwickAudioProcessor& pedal;
    /** The face's own look: its menus in dark gold. */
    LookAndFeel faceLook;
    PlenwickLoadChipLookAndFeel loadChipLook;
    tolvane::widgets::TypeableSlider adulationKnob, heckleKnob, encoreKnob, feedbackKnob;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> knobAttachments;
    juce::TextButton loadButton{"LOAD"};
    std::unique_ptr<juce::FileChooser> roarChooser;

    float crowdMeter = 0.0f, booMeter = 0.0f;
    double spinPhase = 0.0;
    float spin = 0.0f;
    int lampTestTicks = 0;
    bool lastOn = true;
    std::array<double, 4> lastKnobValues{-1.0, -1.0, -1.0, -1.0};
    std::array<float, 8> meterSegments{-1, -1, -1, -1, -1, -1, -1, -1};
    float lastFame = -1.0f;
    int statusIndex = -2;
    int lastLampAlpha = -1;

    /** The status line shown for status `index` (0..3), empty for none. */
    static juce::String statusText(int index);

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;

private:
    std::array<tolvane::widgets::TypeableSlider*, 4> knobs();
    std::array<const tolvane::widgets::TypeableSlider*, 4> knobs() const;
    tolvane::materials::Face makeFace(const juce::ColourGradient& body) const;
    void drawRecord(juce::Graphics& g, float cx, float cy) const;
    /** G of the lamps: 1 during the sweep, the crowd meter while on, else 0. */
    float lampDrive() const;
    int currentStatus() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlenwickAudioProcessorEditor)
};

} // namespace plenwick_ui

namespace plenwick
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::plenwick_ui::PlenwickAudioProcessorEditor;
} // namespace plenwick
