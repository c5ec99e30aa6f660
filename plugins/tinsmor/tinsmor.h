#pragma once

/** Tinsmor, the chorus and vibrato pedal: what the folder offers.

    - TinsmorChorus.h    `tinsmor::TinsmorChorus` with its `Params`: the modulation (ten modes, three characters,
                         warp, cavern). Library `tinsmor_engine`: no JUCE.
    - TinsmorRooms.h     `tinsmor::tinsmod::ModFx` and `tinsmod::Tank`: the room behind the chorus, with bloom.
                         Library `tinsmor_engine`.
    - TinsmorPedal.h     `tinsmor::TinsmorPedal`: the chain, its crossfades, room swaps and the bypass that lets
                         the room ring out. Library `tinsmor_engine`.
    - TinsmorParams.h    `tinsmor::Param`, `kParams`, the `tinsmor_ui` knob tables, `valueText`,
                         `kFactoryPresets` and `tinsmor_state::V05`. Library `tinsmor_plugin`.
    - PluginProcessor.h  `tinsmor::TinsmorAudioProcessor`: the pedal shell around the chain, tempo sync, the
                         saved state and the legacy values of the older pedal. Library `tinsmor_plugin`.

    Made by one `tolvane_add_pedal(Tinsmor ...)` call (CMakeLists.txt). */

#include "plugins/tinsmor/PluginProcessor.h"
#include "plugins/tinsmor/TinsmorChorus.h"
#include "plugins/tinsmor/TinsmorParams.h"
#include "plugins/tinsmor/TinsmorPedal.h"
#include "plugins/tinsmor/TinsmorRooms.h"
