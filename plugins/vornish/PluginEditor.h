#pragma once

#include "framework/cursor/WithHandCursor.h"
#include "framework/materials/Enclosure.h"
#include "pedal/face/PedalFace.h"
#include "plugins/vornish/PluginProcessor.h"
#include "widgets/widgets.h"

#include <array>
#include <cstdint>
#include <memory>

/** Vornish's colours, 32-bit ARGB: brushed steel with a flame. `brass` and `patina` are kept with the
    palette though nothing is drawn in them. */
namespace vornish_ui::col
{
inline const juce::Colour steel1{0xffe8e3d6};
inline const juce::Colour steel2{0xffc0bba9};
inline const juce::Colour steel3{0xff8a8578};
inline const juce::Colour steel4{0xff585449};
inline const juce::Colour brass{0xffb08a4a};
inline const juce::Colour patina{0xff4a4336};
inline const juce::Colour ink{0xff2b2f34};
inline const juce::Colour label{0xff3d444b};
inline const juce::Colour faint{0xff6c747c};
inline const juce::Colour flame1{0xfffff0b8};
inline const juce::Colour flame2{0xffffb03a};
inline const juce::Colour flame3{0xffd8480e};
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour valueInk{0xff4a5158};
} // namespace vornish_ui::col

namespace vornish_ui
{

/** The share chip's look: a rounded key sunk in a slot, with a small unlit lamp left of its label when the
    label leaves room for it. The label is drawn with the background (`drawButtonText` draws nothing); a label
    wider than its area is reported by the framework's chip text-fit check. */
class ChipButtonLookAndFeel : public tolvane::WithHandCursor<juce::LookAndFeel_V4>
{
public:
    /** Where the chip's parts go for a button `width` x `height` with a label `labelWidth` wide. */
    struct Layout
    {
        float sw = 0, sh = 0, radius = 0; ///< the slot's size and corner
        bool lamp = false;
        juce::Rectangle<float> textArea;
        juce::Rectangle<float> key; ///< the key's body, raised or pressed
        float keyRadius = 0;
        float lampY = 0; ///< the lamp dot's top
    };
    static Layout layout(float width, float height, float labelWidth, bool down);

    void drawButtonBackground(juce::Graphics& g,
                              juce::Button& button,
                              const juce::Colour& background,
                              bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

/** The face's look: its only drawing of its own is the knurled steel knob with a fixed flame mark at the top
    and an ink pointer. */
class LookAndFeel : public tolvane::WithHandCursor<juce::LookAndFeel_V4>
{
public:
    /** A knob's radii in a `width` x `height` area: the knurl r = min / 2 - 2, the cap 0.78 r, the pointer's
        length the cap's radius - 2. */
    struct KnobSize
    {
        float radius, cap, pointer;
    };
    static KnobSize knobSize(int width, int height);

    void drawRotarySlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float position,
                          float startAngle,
                          float endAngle,
                          juce::Slider& slider) override;
};

/** Text laid out letter by letter, `spacing` apart, centred on `centreX` with its baseline at the nearest whole
    unit to `baselineY`, in one plain pass (no engraving). Nothing is laid out when the text cannot reach the
    clip. */
void drawSpaced(juce::Graphics& g,
                const juce::String& text,
                const juce::Font& font,
                juce::Colour colour,
                float centreX,
                float baselineY,
                float spacing);

/** The value noise the flame moves by: a cosine blend of two hashed values at the whole numbers around x. */
float valueNoise(float x, std::uint32_t seed) noexcept;

/** What shapes the flame: the meter as the face shows it, the animation clock and the five knobs (0..1). */
struct FlameInputs
{
    float level = 0.0f;
    float ticks = 0.0f;
    float sweetener = 0.5f, transparency = 0.5f, sponginess = 0.5f, creaminess = 0.5f, chewiness = 0.5f;
};

/** One frame of the flame, everything its drawing needs (pedal units, standing on (180, 408)). */
struct FlameFrame
{
    bool visible = false; ///< false at a level of 0.001 or less: nothing is drawn
    float flick = 0, sway = 0;
    float width = 0, height = 0;
    float u = 0, v = 0, m = 0;
    float opacity = 1;
    juce::Colour inner, mid, outer;
    bool tongue = false;
    float tongueStrength = 0; ///< k, 0..1
    juce::Point<float> tongueBase;
};

/** The flame's frame for `in`. Pure. */
FlameFrame flameFrame(const FlameInputs& in);

/** Draws `frame` (layers, tongue and glow), clipped by the caller to the meter's glass. */
void drawFlame(juce::Graphics& g, const FlameFrame& frame);

/** The pedal's meter window, the glass inside it, and where the flame stands (pedal units). */
inline const juce::Rectangle<float> kWindow{90.0f, 362.0f, 180.0f, 178.0f};
inline const juce::Rectangle<float> kGlass{97.0f, 369.0f, 166.0f, 164.0f};
inline constexpr float kFlameX = 180.0f, kFlameY = 408.0f;

/** The face of the placebo tone pedal: five knurled knobs, the preset bar, the share chip, the bypass foot
    switch with its lamp, and the meter window where a flame burns above a jar (the shell adds the preset bar's
    behaviour, the bypass foot's binding, the version, the veil and the update chip).

    The knobs change nothing but the flame; only a value typed into a knob clears the preset box ("Manual").
    "<" and ">" step through the factory programs from the processor's current one. Message thread only. */
class VornishAudioProcessorEditor final : public tolvane::pedal::PedalFace
{
public:
    explicit VornishAudioProcessorEditor(vornish::VornishAudioProcessor& processor);
    ~VornishAudioProcessorEditor() override;

    static tolvane::pedal::FacePolicy policy();
    static tolvane::pedal::PedalBrand brand();

    /** Opens the maker's share page for this pedal: the address `TOLVANE_SHARE_URL` (else the built-in one) with
        "p=vornish". An address the framework refuses opens nothing and is told on standard error. */
    void openSharePage();
    /** The address `openSharePage` opens. */
    static juce::String shareAddress();

    tolvane::materials::Face enclosure() const override;

    /** The flame's inputs as they are now. */
    FlameInputs flameInputs() const;

    vornish::VornishAudioProcessor& vornishProcessor;
    LookAndFeel look;
    ChipButtonLookAndFeel chipLook;
    std::array<tolvane::widgets::TypeableSlider, 5> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 5> knobAttachments;
    juce::TextButton shareButton{"SHARE THE TOAN"};

    float meterShown = 0.0f; ///< the meter as drawn, following the processor's reading
    float animTicks = 0.0f;  ///< the flame's clock, one a tick
    std::array<double, 5> lastKnobValues{-1.0, -1.0, -1.0, -1.0, -1.0};
    bool meterWasLit = false;
    int lampAlpha = -1;

    /** The combo box's id of the first user preset (user preset i is 100 + i). */
    static constexpr int kUserBase = tolvane::pedal::PresetBar::kLegacyUserBase;

    /** What a tick repaints besides a change of parameter or knob (face units). */
    static inline const juce::Rectangle<int> kWindowArea{106, 428, 168, 166};
    static inline const juce::Rectangle<int> kLampArea{180, 680, 20, 20};

protected:
    void layoutControls() override;
    void paintStatic(juce::Graphics& g) override;
    void paintLive(juce::Graphics& g) override;
    void tickDuties(tolvane::pedal::RepaintPlan& plan) override;

private:
    void paintBody(juce::Graphics& g);
    void paintWindowAndJar(juce::Graphics& g);
    void paintLettering(juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VornishAudioProcessorEditor)
};

} // namespace vornish_ui

namespace vornish
{
/** The pedal's face, as the stand-alone program's entry makes it. */
using Face = ::vornish_ui::VornishAudioProcessorEditor;
} // namespace vornish
