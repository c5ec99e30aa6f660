#pragma once

/** Frastel, the modulation pedal: what the folder offers.

    - FrastelEngine.h    `frastel::FrastelEngine`: chorus, rotary or flanger with the colour voice. Library
                         `frastel_engine`: no JUCE.
    - FrastelParams.h    `frastel::Param`, `kParams`, `kKnobs` and `frastel_ui::kFactoryPresets`: the parameter and
                         program table. Library `frastel_plugin`.
    - PluginProcessor.h  `frastel::FrastelAudioProcessor`: the pedal shell around the engine, with the preset trim and
                         the `Readings` the face shows. Library `frastel_plugin`.
    - PluginEditor.h     `frastel_ui::FrastelAudioProcessorEditor`: the face, with Frastel's colours. Library
                         `frastel_face`.

    Made by one `tolvane_add_pedal(Frastel ...)` call (CMakeLists.txt). */

#include "plugins/frastel/FrastelEngine.h"
#include "plugins/frastel/FrastelParams.h"
#include "plugins/frastel/PluginProcessor.h"
