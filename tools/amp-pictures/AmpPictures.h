#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantrel::ampgen
{

/** Turned brass knob seen from above, 316 x 316 RGBA: opaque to radius 150 around the centre (158, 158),
    transparent outside, no pointer (the knob look paints its own). A knob drawn at 158/178 of its box puts
    this edge at 75/89 of the box, inside the printed scale. */
juce::Image drawBrassKnob();

/** Brass fader cap, 136 x 72 RGBA: a brushed, rounded block with a dark centre line across it, transparent
    outside the cap. */
juce::Image drawBrassFader();

/** Dark stained wood, 1080 x 2058 opaque RGB, its grain running along the long side. */
juce::Image drawWood();

} // namespace vantrel::ampgen
