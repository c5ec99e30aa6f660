#pragma once

/** Sodrin, the drive pedal: what the folder offers.

    - SodrinEngine.h     `sodrin::SodrinEngine`: the sound (amp chains, oversampled core, tone stack, built-in
                         cabinets, gate, mix, doubler). Library `sodrin_engine`: no JUCE.
    - SodrinParams.h     `sodrin::Param`, `kParams`, `kKnobs`, `kPrograms`: the parameter and program table, and
                         the saved-state additions. Library `sodrin_plugin`.
    - PluginProcessor.h  `sodrin::SodrinAudioProcessor`: the pedal shell around the engine, with the user cabinet.
                         Library `sodrin_plugin`.
    - PluginEditor.h     `sodrin_ui::SodrinAudioProcessorEditor`: the face (knobs, selectors, the doubler foot,
                         the drawn pedal, the impulse-response chooser), with Sodrin's colours and widget styles,
                         `irShortLabel` and `kDblModeNames`. Library `sodrin_face`.

    Made by one `tolvane_add_pedal(Sodrin ...)` call (CMakeLists.txt). */

#include "plugins/sodrin/PluginProcessor.h"
#include "plugins/sodrin/SodrinEngine.h"
#include "plugins/sodrin/SodrinParams.h"
