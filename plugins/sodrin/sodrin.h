#pragma once

/** Sodrin, the drive pedal: what the folder offers.

    - SodrinEngine.h     `sodrin::SodrinEngine`, `Up2`, `Down2`, `Biquad`: the sound (amp chains, oversampled core,
                         tone stack, built-in cabinets, gate, mix, doubler). Library `sodrin_engine`: no JUCE.
    - SodrinParams.h     the parameters, `sodrin_ui::kParamIDs`, `sodrin_ui::kFactoryPresets` and the saved-state
                         additions. Library `sodrin_plugin`.
    - PluginProcessor.h  `sodrin::SodrinAudioProcessor`: the pedal shell around the engine, with the user cabinet.
                         Library `sodrin`.
    - PluginEditor.h     `sodrin_ui::SodrinAudioProcessorEditor`: the face (knobs, selectors, feet, the drawn
                         pedal, the impulse-response chooser), with `irShortLabel` and `kDblModeNames`. Library
                         `sodrin`.
    - SodrinPresets.h, SodrinLook.h, SodrinPalette.h: the face's presets layout, widget styles and colours. */

#include "plugins/sodrin/PluginProcessor.h"
#include "plugins/sodrin/SodrinEngine.h"
#include "plugins/sodrin/SodrinParams.h"
