#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quorrel::artgen
{

/** The "photograph" of pedal `pedal`'s face, 576 x 1024 opaque RGB: painted enclosure in the pedal's colours
    (lightened for the pedals with a light photograph) with grain, chipped paint at the edges and worn spots,
    shallow seats where the tile puts the knob bodies, the foot switch and the nameplate. */
juce::Image drawPhoto(int pedal);

/** The nameplate of pedal `pedal`, 779 x 499 RGBA: an enamelled plate with a brass rim and two rivets, lettered
    with the pedal's name in the embedded serif (bold italic) and its type below. */
juce::Image drawPlate(int pedal);

/** A black knurled knob with a brass cap seen from above, 348 x 348 RGBA: opaque to radius 100 around the
    centre, its soft shadow to about radius 128. */
juce::Image drawKnob();

/** A chrome foot switch seen from above, 330 x 330 RGBA: washer, hexagonal nut and domed cap of radius 72. */
juce::Image drawFoot();

/** Nail head `which` (0 to 3), 132 x 132 RGBA: a hammered iron head of radius about 22, each with its own
    dents and turn. */
juce::Image drawNail(int which);

/** Dark cork, 1216 x 832 opaque RGB. */
juce::Image drawCork();

} // namespace quorrel::artgen
