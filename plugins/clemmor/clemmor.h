#pragma once

/** Clemmor, the cycling echo: what the folder offers.

    - ClemmorEngine.h    `tolvane::clemmor::ClemmorEngine`: the loop, its treatments in turn and the panic events.
                         Library `clemmor_engine`: no JUCE.
    - ClemmorNoise.h     `tolvane::clemmor::noise`: the hash draw the engine and the face's gag grid share. No JUCE.
    - ClemmorParams.h    `clemmor::Param`, `kParams`, `kKnobs`, `kFactoryPresets`, `factorySeed`: the parameter and
                         program table. Library `clemmor_plugin`.
    - PluginProcessor.h  `clemmor::ClemmorAudioProcessor`: the pedal shell around the engine. Library `clemmor_plugin`.
    - GagGrid.h          `clemmor_ui::GagGrid`: the grid of gag knobs on the face. Library `clemmor_face`.
    - PluginEditor.h     `clemmor_ui::ClemmorAudioProcessorEditor`: the face, with Clemmor's colours. Library
                         `clemmor_face`.

    Made by one `tolvane_add_pedal(Clemmor ...)` call (CMakeLists.txt). */

#include "plugins/clemmor/ClemmorEngine.h"
#include "plugins/clemmor/ClemmorParams.h"
#include "plugins/clemmor/PluginProcessor.h"
