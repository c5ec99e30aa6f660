#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/PedalFace.h"
#include "plugins/sodrin/PluginProcessor.h"
#include "plugins/sodrin/SodrinLook.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace sodrin_ui
{

/** The doubler modes as the face names them, by the value of "dblmode". */
inline constexpr std::array<const char*, 3> kDblModeNames{"DETUNE", "CLASSIC", "ADT"};

/** The words of `text`: runs of letters and digits, taken code point by code point (by the C library's
    UTF-8 character classes); everything else separates words. Empty words are not kept. */
juce::StringArray splitWords(const juce::String& text);

/** The short tag (at most four upper-case characters) the cabinet selector shows for an impulse-response file:
    the words of its name that the other impulse responses of its folder share with it at the start are
    dropped (its last word always stays), the rest joined and cut to four characters; "IR" when nothing is
    left. Compares with at most 256 files of the folder (".wav", ".aiff", ".aif", not in subfolders), skipping
    the file itself (its path compared ignoring case). Reads only the folder's listing. */
juce::String irShortLabel(const juce::File& file);

/** The animated wave of the face: `kWavePoints` points from x 88 to 272 (pedal units) around the axis y 150,
    clipped by the drive (the level falls along the wave, harder with more drive) and held flat around
    x 211.28 when the gate is on (a notch of half-width 13 for gate 1, 25 for gate 2). */
inline constexpr int kWavePoints = 169;
std::vector<juce::Point<float>> wavePoints(float drive, int gate, float phase);

/** The gate notch's half-width for a "gate" index: 0 for off, 13 for 1, 25 otherwise. */
float gateNotchHalfWidth(int gate) noexcept;

/** A knob's readout: its value in per cent, rounded to nearest with ties to even ("12" for 0.125). */
juce::String readoutText(float value);

/** The face of the Sodrin drive pedal: eight knobs, the mode, cabinet, gate and doubler selectors, the power
    lamp, the bypass and doubler foot switches and the doubler-mode row, on a drawn pedal with its animated wave.

    Every control writes a parameter of the processor; the shell's timer brings the selectors, the dimming of
    the doubler controls and the cabinet selector's impulse-response segment in step with the processor.

    The cabinet selector's "IR" opens a file chooser when no response is in use (or "IR" is already selected);
    a chosen file is handed to the processor, which decodes it before anything changes. A file it refuses is
    told in a small alert, and the previous response, path and cabinet stay. Message thread only. */
class SodrinAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit SodrinAudioProcessorEditor(sodrin::SodrinAudioProcessor& processor);
    ~SodrinAudioProcessorEditor() override;

    /** The doubler-mode row: inside it the pointing hand, elsewhere the default cursor. */
    void mouseMove(const juce::MouseEvent& e) override;
    /** A click inside the doubler-mode row picks the nearest of its three positions. */
    void mouseDown(const juce::MouseEvent& e) override;

    /** Shows the processor's impulse-response state on the cabinet selector's "IR" segment (tag and tip). */
    void updateIRSegment();
    /** Opens the impulse-response chooser (`chooseIRFile`); its answer goes to `irChosen`. */
    void openIRChooser();
    /** The chooser's answer: loads an existing file, or tells why it could not. */
    void irChosen(const juce::File& file);

    /** Asks the player for a file and calls back with it (an empty file when cancelled), on the message
        thread. The default opens a `juce::FileChooser`, kept in `irChooser`; tests hand in their answer. */
    std::function<void(std::function<void(const juce::File&)>)> chooseIRFile;
    /** Tells the player why a chosen file was not loaded; the default shows a small alert. */
    std::function<void(const juce::String& message)> reportIRProblem;

    /** The enclosure's description for the body gradient `body`: bounds, body, accent, every drawing switch on,
        the knobs' wells and the two feet, each with its current opacity. Pedal units. */
    tolvane::materials::Face makeFace(const juce::ColourGradient& body) const;

    /** The doubler-mode index (0..2) for a click at face x `x`: the nearest of the three lamps, a tie to the
        lower. */
    static int doublerModeAt(float x) noexcept;
    /** Whether a face point lies in the doubler-mode row (bounds excluded). */
    static bool inDoublerRow(juce::Point<float> p) noexcept;

    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    sodrin::SodrinAudioProcessor& pedal;

    LookAndFeel look;
    std::array<tolvane::widgets::TypeableSlider, 8> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> knobAttachments;
    tolvane::widgets::SegSelector modeSelector{kTray}, cabSelector{kTray}, gateSelector{kTray}, dblSelector{kTray};
    std::unique_ptr<juce::FileChooser> irChooser;
    tolvane::widgets::PowerDot powerDot{kPowerDot, "power"};
    tolvane::widgets::FootSwitch bypassFoot{"foot:bypass"};
    tolvane::widgets::FootSwitch doublerFoot{"foot"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment, footAttachment;

    float wavePhase = 0.0f;
    juce::String lastIrName;
    bool lastIrLoaded = false;
    bool monoOutput = false;
    juce::int64 lastDimmed = -1;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> feet() const override;

private:
    /** A parameter's raw value, or 0 when it does not exist. */
    float rawParam(const char* id) const;
    bool stereoOutput() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SodrinAudioProcessorEditor)
};

} // namespace sodrin_ui
