#pragma once

/** Quasmel, the burning multi-tap delay: what the folder offers.

    - QuasmelEngine.h    `quasmel::QuasmelEngine`: the tempo-synced line and its burning repeats. Library
                         `quasmel_engine`: no JUCE.
    - QuasmelParams.h    `quasmel::Param`, `kParams`, `kKnobs`, `kParamIDs`, `kParamLabels`, `kChoices`,
                         `kFactoryPresets`: the parameter and program table. Library `quasmel_plugin`.
    - PluginProcessor.h  `quasmel::QuasmelAudioProcessor`: the pedal shell around the engine, with tempo sync. Library
                         `quasmel_plugin`.
    - PluginEditor.h     `quasmel_ui::QuasmelAudioProcessorEditor`: the face, with Quasmel's colours. Library
                         `quasmel_face`.

    Made by one `tolvane_add_pedal(Quasmel ...)` call (CMakeLists.txt). */

#include "plugins/quasmel/PluginProcessor.h"
#include "plugins/quasmel/QuasmelEngine.h"
#include "plugins/quasmel/QuasmelParams.h"
