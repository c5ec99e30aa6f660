#pragma once

/** Merlisk, the octave pedal: what the folder offers.

    - MerliskEngine.h    `merlisk::MerliskEngine`, `PolyBank`, `OctaveVoices`: the 80-band bank, the voices' characters
                         and the second player (the shared effects library's `tolvane::effects::SecondPlayer`). Library `merlisk_engine`: no JUCE.
    - MerliskParams.h    `merlisk::Param`, `kParams`, `kFactoryPresets`: the parameter and program table. Library
                         `merlisk_plugin`.
    - PluginProcessor.h  `merlisk::MerliskAudioProcessor`: the pedal shell around the engine. Library `merlisk_plugin`.
    - PluginEditor.h     `merlisk_ui::MerliskAudioProcessorEditor`: the face, with Merlisk's colours and its player
                         foot. Library `merlisk_face`.

    Made by one `tolvane_add_pedal(Merlisk ...)` call (CMakeLists.txt). */

#include "plugins/merlisk/MerliskEngine.h"
#include "plugins/merlisk/MerliskParams.h"
#include "plugins/merlisk/PluginProcessor.h"
