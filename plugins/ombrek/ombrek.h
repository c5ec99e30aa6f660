#pragma once

/** Ombrek, the degrading delay: what the folder offers.

    - OmbrekEngine.h     `ombrek::OmbrekEngine`: the beat-long line, its failing repeats and the failing dry path.
                         Library `ombrek_engine`: no JUCE.
    - OmbrekParams.h     `ombrek::Param`, `kParams`, `kKnobs`, `kParamIDs`, `kParamLabels`, `kChoices`,
                         `kFactoryPresets`: the parameter and program table. Library `ombrek_plugin`.
    - PluginProcessor.h  `ombrek::OmbrekAudioProcessor`: the pedal shell around the engine, with tempo sync. Library
                         `ombrek_plugin`.
    - PluginEditor.h     `ombrek_ui::OmbrekAudioProcessorEditor`: the face, with Ombrek's colours. Library
                         `ombrek_face`.

    Made by one `tolvane_add_pedal(Ombrek ...)` call (CMakeLists.txt). */

#include "plugins/ombrek/OmbrekEngine.h"
#include "plugins/ombrek/OmbrekParams.h"
#include "plugins/ombrek/PluginProcessor.h"
