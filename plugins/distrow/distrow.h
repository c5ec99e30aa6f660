#pragma once

/** Distrow, the circuit fuzz: what the folder offers.

    - DistrowEngine.h    `distrow::DistrowEngine` and the `clip` stages: the fuzz, its filters solved before every
                         block. Library `distrow_engine`: no JUCE.
    - DistrowCircuit.h   `distrow::MnaBlock`, `IIR3`, `circuits`: the stages' circuits, solved into filters. Library
                         `distrow_engine`.
    - DistrowCore.h      `distrow::oversampled`: the engine's oversampled core on both channels side by side, one
                         step or a chunk of steps in stages; for DistrowEngine.cpp alone, not included here.
    - DistrowParams.h    `distrow::Param`, `kParams`, `kKnobs`, `kFactoryPresets`: the parameter and program table.
                         Library `distrow_plugin`.
    - PluginProcessor.h  `distrow::DistrowAudioProcessor`: the pedal shell around the engine, with the preset trim.
                         Library `distrow_plugin`.
    - PluginEditor.h     `distrow_ui::DistrowAudioProcessorEditor`: the face, with Distrow's colours. Library
                         `distrow_face`.

    Made by one `tolvane_add_pedal(Distrow ...)` call (CMakeLists.txt). */

#include "plugins/distrow/DistrowCircuit.h"
#include "plugins/distrow/DistrowEngine.h"
#include "plugins/distrow/DistrowParams.h"
#include "plugins/distrow/PluginProcessor.h"
