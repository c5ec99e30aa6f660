#pragma once

#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/merlisk/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Merlisk's colours, 32-bit ARGB, fixed for the life of the program. */
namespace merlisk::col
{
inline const juce::Colour acc1{0xFFFFF3E4};     // octave-up strings, lamp centre, typing box
inline const juce::Colour acc2{0xFFF6DCC4};     // octave-down strings, hairlines, the accent
inline const juce::Colour acc3{0xFFD6B394};     // lamp edge
inline const juce::Colour bone{0xFFECE4D3};     // title, version, root string, preset list text
inline const juce::Colour label{0xFFD7DBE0};    // row and knob captions, the maker's word
inline const juce::Colour accMid{0xFFF0D4C0};   // subtitle, foot captions, knob readouts
inline const juce::Colour ledwhite{0xFFF6ECCB}; // lit foot lamps
inline const juce::Colour graph1{0xFF33373D};   // body gradient, top
inline const juce::Colour graph2{0xFF23262B};   // body gradient, at 0.55
inline const juce::Colour graph3{0xFF131519};   // body gradient, bottom
inline const juce::Colour terra1{0xFFC0623E};   // band gradient, top
inline const juce::Colour terra2{0xFFA24B2C};   // band gradient, at 0.55
inline const juce::Colour terra3{0xFF6E2E1A};   // band gradient, bottom
} // namespace merlisk::col

namespace merlisk_ui
{
namespace col = merlisk::col;
using merlisk::Param;

/** The power lamp: a dead grey lamp while bypassed, warm with an acc2 halo while the pedal plays. */
inline const tolvane::widgets::PowerDotStyle kPowerDot = tolvane::widgets::PowerDotStyle::grey(
    {{0.0f, col::acc1}, {0.7f, col::acc2}, {1.0f, col::acc3}}, col::acc2.withAlpha((juce::uint8)0x59));

/** The knobs' typing box: per cent of the 0..1 range, dark ink on acc1. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::acc1, juce::Colour(0xFF10131A), std::nullopt};

/** The chip rows' ink: the lit key's top, middle and bottom, dark lettering on the key and the unlit legend; the
    tray and its unlit lamps take the middle colour's hue. */
inline const tolvane::widgets::TrayPaint kFaceInk{tolvane::widgets::TrayPaint::ember(
    col::acc1, col::acc2, col::acc3, juce::Colour(0xFF10131A), col::accMid.withAlpha((juce::uint8)0xD9))};

/** The knob in each of the six slots (top row DRY DOWN UP, bottom row TONE CHARACTER PLAYER). */
inline constexpr std::array<Param, 6> kSlotParam{Param::dry,  Param::down,      Param::up,
                                                 Param::tone, Param::character, Param::player};
inline constexpr std::array<const char*, 6> kSlotLabels{"DRY", "DOWN", "UP", "TONE", "CHARACTER", "PLAYER"};
/** Top-left corners of the six 64 x 64 knobs, pedal units. */
inline constexpr std::array<std::array<int, 2>, 6> kKnobPos{
    {{35, 294}, {148, 294}, {261, 294}, {35, 410}, {148, 410}, {261, 410}}};

/** Whether slot `slot` is dimmed: TONE while neither octave knob is above 0.001 (it shapes only the octaves),
    PLAYER while the second player is off. */
bool slotDim(int slot, float down, float up, bool secondOn) noexcept;

/** The second player's foot: a tap latches, a press longer than 400 ms is momentary. */
using PlayerFoot = tolvane::widgets::HoldFoot;

/** The octave pedal's face: six knobs, three chip rows (engine, range, attack), the second player's foot and the
    string display (the played root with the octave voices hung below and above it, plucked by the pick meter,
    trailed by the second player) on a graphite pedal with a terracotta band. Message thread only. */
class MerliskAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit MerliskAudioProcessorEditor(merlisk::MerliskAudioProcessor& processor);
    ~MerliskAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    tolvane::materials::Face enclosure() const override;
    /** The pedal record with the knobs and feet as they stand now, its body filled by `body`. */
    tolvane::materials::Face makeFace(const juce::ColourGradient& body) const;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;

    /** 1 for a slot whose knob acts now, 0.35 for a dimmed one (the knob, its label and its readout). */
    float slotDim(int slot) const;

    /** What the tick repaints while the pedal plays (and once after it stops), face pixels. */
    static inline const juce::Rectangle<int> kLiveArea{62, 160, 256, 130};

    merlisk::MerliskAudioProcessor& pedal;
    std::array<tolvane::widgets::TypeableSlider, 6> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    std::unique_ptr<tolvane::widgets::SegChip> engineChips, rangeChips, attackChips;
    PlayerFoot playerFoot{"foot:second"};

    // The animation, kept by the tick while the pedal plays: the strings' time (seconds), the smoothed input
    // level (0..1) and the attack shape since the last pick (1 at rest).
    float phase = 0.0f;
    float meter = 0.0f;
    float envelope = 1.0f;
    float sinceOnset = 10.0f;
    int lastOnset = 0;
    bool active = false;
    /** When true, the tick leaves `phase`, `meter` and `envelope` as they are (reproducible pictures). */
    bool animationFrozen = false;

protected:
    void layoutControls() override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;
    std::vector<juce::Component*> otherFeet() override;

private:
    bool secondOn() const;
    void followPlaying();
    void paintStrings(juce::Graphics& g) const;
    int stateKey = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MerliskAudioProcessorEditor)
};

} // namespace merlisk_ui

namespace merlisk
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::merlisk_ui::MerliskAudioProcessorEditor;
} // namespace merlisk
