#pragma once

/** Effect units more than one product plays (library `tolvane_effects`, JUCE-free, on the DSP layer).

    - MediaWear.h     `tolvane::effects::Wear`: the media wear filter (wow, flutter, dropouts, hiss and the worn
                      tone) Kestrum plays its memory through and Prenth its wet pair
    - SecondPlayer.h  `tolvane::effects::SecondPlayer`: the synthetic second guitarist the amp's rigs and Merlisk
                      play beside the player
*/

#include "effects/MediaWear.h"
#include "effects/SecondPlayer.h"
