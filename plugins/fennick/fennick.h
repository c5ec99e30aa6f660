#pragma once

/** Fennick, the scattered chorus: what the folder offers.

    - FennickEngine.h    `fennick::FennickEngine`: six voices on one delay line, redrawn at every note onset. Library
                         `fennick_engine`: no JUCE.
    - FennickParams.h    `fennick::Param`, `kParams`, `kStartBpm`, the `fennick_ui` knob tables and `kFactoryPresets`:
                         the parameter and program table. Library `fennick_plugin`.
    - PluginProcessor.h  `fennick::FennickAudioProcessor`: the pedal shell around the engine, with tempo sync and the
                         `Readings` the face shows. Library `fennick_plugin`.
    - PluginEditor.h     `fennick_ui::FennickAudioProcessorEditor`: the face, with Fennick's colours. Library
                         `fennick_face`.

    Made by one `tolvane_add_pedal(Fennick ...)` call (CMakeLists.txt). */

#include "plugins/fennick/FennickEngine.h"
#include "plugins/fennick/FennickParams.h"
#include "plugins/fennick/PluginProcessor.h"
