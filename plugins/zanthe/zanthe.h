#pragma once

/** Zanthe, the rhythmic delay: what the folder offers.

    - ZantheEngine.h     `zanthe::ZantheEngine`: the two voices, the feedback modes and the octave shifter. Library
                         `zanthe_engine`: no JUCE.
    - ZantheParams.h     `zanthe::Param`, `kParams`, `kDefaultBpm`, `kKnobs`, `kParamIDs`, `kParamLabels`,
                         `kFactoryPresets`: the parameter and program table. Library `zanthe_plugin`.
    - PluginProcessor.h  `zanthe::ZantheAudioProcessor`: the pedal shell around the engine, with tempo sync. Library
                         `zanthe_plugin`.
    - PluginEditor.h     `zanthe_ui::ZantheAudioProcessorEditor`: the face, with Zanthe's colours. Library
                         `zanthe_face`.

    Made by one `tolvane_add_pedal(Zanthe ...)` call (CMakeLists.txt). */

#include "plugins/zanthe/PluginProcessor.h"
#include "plugins/zanthe/ZantheEngine.h"
#include "plugins/zanthe/ZantheParams.h"
