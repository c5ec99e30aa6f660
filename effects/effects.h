#pragma once

/** Effect units more than one product plays (library `tolvane_effects`, JUCE-free, on the DSP layer).

    - MediaWear.h   `tolvane::effects::Wear`: the media wear filter (wow, flutter, dropouts, hiss and the worn
                    tone) Kestrum plays its memory through and Prenth its wet pair
*/

#include "effects/MediaWear.h"
