#pragma once

/** Pondrel, the matching equaliser: what the folder offers.

    - PondrelEngine.h    `pondrel::Engine`, `Design`, `BandMeter`, `bandCoeffs`, `captureShape`, `matchGains`: the
                         sound, the least-squares design and the meters. Library `pondrel_engine`: no JUCE.
    - PondrelParams.h    `pondrel::Param`, `kParams`, `kFactoryPresets`, `kBandIDs`, `kLevelID`: the parameter
                         and program table. Library `pondrel_plugin`.
    - PluginProcessor.h  `pondrel::PondrelAudioProcessor`: the pedal shell around the engine, with the two slots,
                         the learn flow, the MIDI switches and the saved state. Library `pondrel_plugin`.
    - PluginEditor.h     the face. Library `pondrel_face`.

    Made by one `tolvane_add_pedal(Pondrel ...)` call (CMakeLists.txt). */

#include "plugins/pondrel/PluginProcessor.h"
#include "plugins/pondrel/PondrelEngine.h"
#include "plugins/pondrel/PondrelParams.h"
