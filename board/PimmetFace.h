#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The look of the board's small pedal faces: the palette, the shared knob, foot-switch and nail pictures, the
    brass knob look and the board's own foot switch.

    Each control has two forms. Over a face that shows the photographed knob bodies and foot switch (the tile's
    "rustic" face) it draws only what moves: the knob's ticks and pointer, the switch's pressed shade and lit
    halo. Anywhere else it draws a complete brass knob or round switch by itself. The tile tells each control
    which form its face needs (`overArt`); the over-art form also needs the shared art to be loaded.

    Message thread, like all drawing. */
namespace pimmet_ui
{

/** The palette every source file that draws pedal tiles uses. */
namespace col
{
inline const juce::Colour brass1{0xfff2d489};
inline const juce::Colour brass2{0xffc39b46};
inline const juce::Colour brass3{0xff6f5320};
inline const juce::Colour cream{0xffefe6d2};
inline const juce::Colour plate1{0xfff3ead6};
inline const juce::Colour plate2{0xffe2d6bd};
inline const juce::Colour plateInk{0xff26332e};
inline const juce::Colour label{0xffe7ece6};
inline const juce::Colour amber1{0xffffd98a};
inline const juce::Colour amber2{0xffff9d2e};
inline const juce::Colour subInk{0xffb9b2a2};
} // namespace col

/** The shared pictures: knob body, foot switch and four nails. */
struct RusticArt
{
    juce::Image knob;
    juce::Image foot;
    std::array<juce::Image, 4> nails;

    /** Both the knob and the foot picture are there. */
    bool loaded() const { return knob.isValid() && foot.isValid(); }
};

/** The process-wide art: empty until the first tile loads it, never emptied while the program runs. */
extern RusticArt gRustic;

/** Embedded bytes of one picture; null when the picture is missing. */
struct ArtData
{
    const char* data = nullptr;
    int size = 0;
};

/** Fills `gRustic` once: acts only when the knob and foot data both exist and the art is not loaded yet; then
    decodes each picture present (through JUCE's image cache) into its slot. A nail without data keeps its slot. */
void loadRusticArt(ArtData knob, ArtData foot, const std::array<ArtData, 4>& nails);

/** Draws the knob picture 116 x 116 centred on `centre` (nothing when there is none). */
void drawRusticKnobBody(juce::Graphics& g, juce::Point<float> centre);

/** True when PIMMET_SNAPSHOT_BASE is set (any value, the empty one included): knobs over the art then show only
    their ticks and a lit switch shows no halo, so pictures of the board show the bare faces. Read once. */
bool snapshotBase();

/** The look of the tile's knobs. */
class BrassKnob : public juce::LookAndFeel_V4
{
public:
    BrassKnob();
    ~BrassKnob() override;

    void drawRotarySlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float sliderPos,
                          float startAngle,
                          float endAngle,
                          juce::Slider& slider) override;

    /** Dark ticks, for a light photographed face. */
    bool darkTicks = false;
    /** The face under the knob shows the knob picture: draw only ticks and pointer (when the art is loaded). */
    bool overArt = true;
};

/** The board's foot switch: a toggle button drawn as the marks over the foot picture or as a complete switch. */
class FootSwitch : public juce::Button
{
public:
    explicit FootSwitch(const juce::String& name = "foot");

    /** The face under the switch shows the foot picture (see `BrassKnob::overArt`). */
    bool overArt = true;

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

} // namespace pimmet_ui
