#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvane::spritegen
{

/** The knob's knurled black skirt, 158 x 158: opaque between radii 57 and 75, transparent elsewhere.
    A knob of nominal diameter 150 pixels fills the picture. */
juce::Image drawKnobRing();

/** The knob's cap, 158 x 158: a black disc of radius 57 with a cream pointer line at twelve o'clock from
    radius 31 to 75, over a faint round shadow reaching radius 72. Lit evenly all round, since it turns. */
juce::Image drawKnobCap();

/** A chrome foot switch seen from above, 168 x 168: washer, hexagonal nut and domed plunger cap, opaque to
    radius 65. */
juce::Image drawFootswitch();

/** A black cross-head screw head, 54 x 54, opaque disc of radius 23. */
juce::Image drawScrew();

/** The cast-metal grain, 310 x 210 opaque grey: values 113..156 around a mean of 128; its edges wrap, so the
    tile repeats without seams. */
juce::Image drawPlateGrain();

} // namespace tolvane::spritegen
