#pragma once

/** Walbine, the breathing chorus: what the folder offers.

    - WalbineEngine.h    `walbine::WalbineEngine`: the breathing voices and the flood wash. Library `walbine_engine`: no
                         JUCE.
    - WalbineParams.h    `walbine::Param`, `kParams`, the `walbine_ui` knob tables and `kFactoryPresets`: the parameter
                         and program table. Library `walbine_plugin`.
    - PluginProcessor.h  `walbine::WalbineAudioProcessor`: the pedal shell around the engine, with the preset trim
                         and the `Readings` the face shows. Library `walbine_plugin`.
    - PluginEditor.h     `walbine_ui::WalbineAudioProcessorEditor`: the face, with Walbine's colours. Library
                         `walbine_face`.

    Made by one `tolvane_add_pedal(Walbine ...)` call (CMakeLists.txt). */

#include "plugins/walbine/PluginProcessor.h"
#include "plugins/walbine/WalbineEngine.h"
#include "plugins/walbine/WalbineParams.h"
