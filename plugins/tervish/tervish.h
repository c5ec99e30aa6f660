#pragma once

/** Tervish, the tape echo: what the folder offers.

    - TervishEngine.h    `tervish::TervishEngine`: the modulated delay, the tape wear and the freeze. Library
                         `tervish_engine`: no JUCE.
    - TervishParams.h    `tervish::Param`, `kParams`, the `tervish_ui` knob tables and `kFactoryPresets`: the parameter
                         and program table. Library `tervish_plugin`.
    - PluginProcessor.h  `tervish::TervishAudioProcessor`: the pedal shell around the engine, with tempo sync. Library
                         `tervish_plugin`.
    - PluginEditor.h     `tervish_ui::TervishAudioProcessorEditor`: the face, with Tervish's colours and its echo
                         picture. Library `tervish_face`.

    Made by one `tolvane_add_pedal(Tervish ...)` call (CMakeLists.txt). */

#include "plugins/tervish/PluginProcessor.h"
#include "plugins/tervish/TervishEngine.h"
#include "plugins/tervish/TervishParams.h"
