#pragma once

/** Kestrum, the memory player: what the folder offers.

    - KestrumEngine.h    `kestrum::KestrumEngine`: the 32-second memory and its fragments on the eighth-note clock.
                         Library `kestrum_engine`: no JUCE.
    - KestrumParams.h    `kestrum::Param`, `kParams`, `kKnobs`, `kChoices`, `kFactoryPresets` and the `kestrum_ui`
                         labels: the parameter and program table. Library `kestrum_plugin`.
    - PluginProcessor.h  `kestrum::KestrumAudioProcessor`: the pedal shell around the engine, with tempo sync.
                         Library `kestrum_plugin`.
    - PluginEditor.h     `kestrum_ui::KestrumAudioProcessorEditor`: the face, with Kestrum's colours. Library
                         `kestrum_face`.

    Made by one `tolvane_add_pedal(Kestrum ...)` call (CMakeLists.txt). Its media wear filter is the shared
    effects library's (effects/MediaWear.h), which Prenth plays too. */

#include "plugins/kestrum/KestrumEngine.h"
#include "plugins/kestrum/KestrumParams.h"
#include "plugins/kestrum/PluginProcessor.h"
