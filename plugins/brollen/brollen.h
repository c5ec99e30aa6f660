#pragma once

/** Brollen, the granular sustain pad: what the folder offers.

    - BrollenEngine.h    `brollen::BrollenEngine`: the grains, their octave-up copies, the freeze, the release styles,
                         width and motion. Library `brollen_engine`: no JUCE.
    - BrollenParams.h    `brollen::Param`, `kParams`, `kKnobs`, `kParamIDs`, `kFactoryPresets`: the parameter and
                         program table. Library `brollen_plugin`.
    - PluginProcessor.h  `brollen::BrollenAudioProcessor`: the pedal shell around the engine. Library `brollen_plugin`.
    - PluginEditor.h     `brollen_ui::BrollenAudioProcessorEditor`: the face, with Brollen's colours. Library
                         `brollen_face`.

    Made by one `tolvane_add_pedal(Brollen ...)` call (CMakeLists.txt). */

#include "plugins/brollen/BrollenEngine.h"
#include "plugins/brollen/BrollenParams.h"
#include "plugins/brollen/PluginProcessor.h"
