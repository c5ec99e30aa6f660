#pragma once

/** Gaudril, the feedback reverb: what the folder offers.

    - GaudrilEngine.h    `gaudril::GaudrilEngine`: the combs and all-passes, the freeze, the attack reaction, bloom and
                         void echoes. Library `gaudril_engine`: no JUCE.
    - GaudrilParams.h    `gaudril::Param`, `kParams`, `kKnobs`, `kFactoryPresets`: the parameter and program table.
                         Library `gaudril_plugin`.
    - PluginProcessor.h  `gaudril::GaudrilAudioProcessor`: the pedal shell around the engine. Library `gaudril_plugin`.
    - PluginEditor.h     `gaudril::GaudrilAudioProcessorEditor`: the face, with Gaudril's colours. Library
                         `gaudril_face`.

    Made by one `tolvane_add_pedal(Gaudril ...)` call (CMakeLists.txt). */

#include "plugins/gaudril/GaudrilEngine.h"
#include "plugins/gaudril/GaudrilParams.h"
#include "plugins/gaudril/PluginProcessor.h"
