#pragma once

/** Pellwyn, the amplitude and harmonic tremolo: what the folder offers.

    - PellwynEngine.h    `pellwyn::PellwynEngine`: the tremolo, its rhythm patterns and sync. Library `pellwyn_engine`:
                         no JUCE.
    - PellwynParams.h    `pellwyn::Param`, `kParams`, `kSyncDivs`, `kKnobs`, `kParamIDs`, `kParamLabels`, `kChoices`,
                         `kFactoryPresets`: the parameter and program table. Library `pellwyn_plugin`.
    - PluginProcessor.h  `pellwyn::PellwynAudioProcessor`: the pedal shell around the engine, with tempo sync. Library
                         `pellwyn_plugin`.
    - PluginEditor.h     `pellwyn_ui::PellwynAudioProcessorEditor`: the face, with Pellwyn's colours. Library
                         `pellwyn_face`.

    Made by one `tolvane_add_pedal(Pellwyn ...)` call (CMakeLists.txt). */

#include "plugins/pellwyn/PellwynEngine.h"
#include "plugins/pellwyn/PellwynParams.h"
#include "plugins/pellwyn/PluginProcessor.h"
