#pragma once

/** Vornish, the placebo tone pedal: what the folder offers.

    - VornishEngine.h    `vornish::VornishEngine`: the level meter and the sound passed on untouched. Library
                         `vornish_engine`: no JUCE.
    - VornishParams.h    `vornish::Param`, `kParams`, `kKnobs`, `kFactoryPresets`: the parameter and program table.
                         Library `vornish_plugin`.
    - PluginProcessor.h  `vornish::VornishAudioProcessor`: the pedal shell around the engine. Library `vornish_plugin`.
    - PluginEditor.h     `vornish_ui::VornishAudioProcessorEditor`: the face and its flame (drawn in VornishLooks.cpp
                         and VornishFlame.cpp). Library `vornish_face`.

    Made by one `tolvane_add_pedal(Vornish ...)` call (CMakeLists.txt). */

#include "plugins/vornish/PluginProcessor.h"
#include "plugins/vornish/VornishEngine.h"
#include "plugins/vornish/VornishParams.h"
