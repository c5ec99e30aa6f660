#pragma once

// The shared pictures of the tiles' "rustic" face: the knob body, the foot switch and four nails, loaded once for
// the whole program, with the switch that strips moving marks from pictures of the board.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace pimmet_ui
{

/** The shared pictures: knob body, foot switch and four nails. Message thread, like all drawing. */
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

} // namespace pimmet_ui
