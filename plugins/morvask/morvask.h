#pragma once

/** Morvask, the harmonizer: what the folder offers.

    - MorvaskEngine.h    `tolvane::morvask::MorvaskEngine`: the pitch-shifted voices and the side octave. Library
                         `morvask_engine`: no JUCE.
    - MorvaskParams.h    `morvask::Param`, `kParams`, `kKnobs`, `kParamLabels`, `kIntervalNames`, `kFactoryPresets`,
                         `kFactoryKeys`: the parameter and program table. Library `morvask_plugin`.
    - PluginProcessor.h  `morvask::MorvaskAudioProcessor`: the pedal shell around the engine. Library `morvask_plugin`.
    - PluginEditor.h     `morvask_ui::MorvaskAudioProcessorEditor`: the face, with Morvask's colours and its third
                         lamps. Library `morvask_face`.

    Made by one `tolvane_add_pedal(Morvask ...)` call (CMakeLists.txt). */

#include "plugins/morvask/MorvaskEngine.h"
#include "plugins/morvask/MorvaskParams.h"
#include "plugins/morvask/PluginProcessor.h"
