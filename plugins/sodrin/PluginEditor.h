#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/sodrin/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** Sodrin's colours, 32-bit ARGB, fixed for the life of the program. */
namespace sodrin_ui::col
{
inline const juce::Colour ember1{0xfff2a07a};   // light ember: key tops, lamp centres, typing box
inline const juce::Colour ember2{0xffd7572e};   // the accent: keys, lamps, rules, glows
inline const juce::Colour ember3{0xff8f3318};   // dark ember: key and lamp edges
inline const juce::Colour emberMid{0xffd99a72}; // subtitle, readouts, "BYPASS", mode names
inline const juce::Colour bone{0xffece4d3};     // title, version text, wave start
inline const juce::Colour label{0xffd9d4cc};    // engraved names
inline const juce::Colour faint{0xff6a6a70};    // unselected segment labels, inactive mode names
inline const juce::Colour ledwhite{0xfff6eccb}; // the power lamp
inline const juce::Colour body1{0xff1c1c1f};    // enclosure gradient, top
inline const juce::Colour body2{0xff141416};    // enclosure gradient, at 0.55
inline const juce::Colour body3{0xff0a0a0b};    // enclosure gradient, bottom
} // namespace sodrin_ui::col

namespace sodrin_ui
{

/** The power lamp: a dark brown lamp while bypassed, an ember glow with a halo while the effect runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot{
    {{0.0f, col::ember1}, {0.7f, col::ember2}, {1.0f, col::ember3}},
    juce::Colour(0xff4a3530),
    juce::Colour(0xff241a18),
    col::ember2.withAlpha((juce::uint8)0x59),
    juce::Colour(0xff3a2a26),
};

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light ember. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::ember1, juce::Colour(0xff140a06), std::nullopt};

/** The mode, gate, cabinet and doubler selectors. */
inline const tolvane::widgets::TrayPaint kTray =
    tolvane::widgets::TrayPaint::ember(col::ember1, col::ember2, col::ember3, juce::Colour(0xff160a05), col::faint);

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

/** The face of the Sodrin drive pedal: eight knobs, the mode, cabinet, gate and doubler selectors, the doubler
    foot switch and the doubler-mode row, on a drawn pedal with its animated wave (the shell adds the preset bar,
    the power lamp, the bypass foot switch, the lettering and the veil).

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
    /** Tells the player, once per path, that the stored response in use could not be read (through
        `reportIRProblem`). Called by every tick. */
    void tellRefusedResponse();

    /** The enclosure's description for the body gradient `body`: bounds, body, accent, every drawing switch on,
        the knobs' wells and the two feet, each with its current opacity. Pedal units. */
    tolvane::materials::Face makeFace(const juce::ColourGradient& body) const;
    /** The enclosure in Sodrin's body gradient. */
    tolvane::materials::Face enclosure() const override;

    /** The face's size and its animated area. */
    static tolvane::pedal::FacePolicy policy();
    /** Sodrin's lettering, colours and lamp. */
    static tolvane::pedal::PedalBrand brand();

    /** The doubler-mode index (0..2) for a click at face x `x`: the nearest of the three lamps, a tie to the
        lower. */
    static int doublerModeAt(float x) noexcept;
    /** Whether a face point lies in the doubler-mode row (bounds excluded). */
    static bool inDoublerRow(juce::Point<float> p) noexcept;

    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    sodrin::SodrinAudioProcessor& pedal;

    std::array<tolvane::widgets::TypeableSlider, 8> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> knobAttachments;
    tolvane::widgets::SegSelector modeSelector{kTray}, cabSelector{kTray}, gateSelector{kTray}, dblSelector{kTray};
    std::unique_ptr<juce::FileChooser> irChooser;
    tolvane::widgets::FootSwitch doublerFoot{"foot"};

    float wavePhase = 0.0f;
    juce::String lastIrName;
    bool lastIrLoaded = false;
    /** The stored path whose refusal was last told. */
    juce::String toldIrRefusal;
    bool monoOutput = false;
    juce::int64 lastDimmed = -1;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    bool stereoOutput() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SodrinAudioProcessorEditor)
};

} // namespace sodrin_ui

namespace sodrin
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::sodrin_ui::SodrinAudioProcessorEditor;
} // namespace sodrin
