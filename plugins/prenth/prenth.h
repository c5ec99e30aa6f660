#pragma once

/** Prenth, the pitch drift pedal: what the folder offers.

    - PrenthEngine.h     `prenth::PrenthEngine`: the two drifting grain voices, the feedback tap and Kestrum's media
                         wear (`kestrum_wear`). Library `prenth_engine`: no JUCE.
    - PrenthParams.h     `prenth::Param`, `kParams`, `kKnobs`, `kChoices`, `kFactoryPresets` and the `prenth_ui` labels:
                         the parameter and program table. Library `prenth_plugin`.
    - PluginProcessor.h  `prenth::PrenthAudioProcessor`: the pedal shell around the engine. Library `prenth_plugin`.
    - PluginEditor.h     `prenth_ui::PrenthAudioProcessorEditor`: the face, with Prenth's colours. Library
                         `prenth_face`.

    Made by one `tolvane_add_pedal(Prenth ...)` call (CMakeLists.txt). */

#include "plugins/prenth/PluginProcessor.h"
#include "plugins/prenth/PrenthEngine.h"
#include "plugins/prenth/PrenthParams.h"
