#pragma once

/** Halvenor, the empty-venue reverb: what the folder offers.

    - HalvenorEngine.h   `tolvane::halvenor::HalvenorEngine` and `SampleView`: the venue tank and the noises played from
                         the recordings. Library `halvenor_engine`: no JUCE.
    - HalvenorParams.h   `halvenor::Param`, `kParams`, `kKnobs`, `kFactoryPresets`: the parameter and program table.
                         Library `halvenor_plugin`.
    - PluginProcessor.h  `halvenor::HalvenorAudioProcessor`: the pedal shell around the engine and the decoded
                         recordings. Library `halvenor_plugin`.
    - HalvenorSampleBank.h `halvenor::HalvenorSampleBank`, `BinaryData`: the shared bank of the pedal's own recordings
                         (`halvenor_samples`), decoded. Library `halvenor_plugin`.
    - PluginEditor.h     `halvenor_ui::HalvenorAudioProcessorEditor`: the face, with Halvenor's colours. Library
                         `halvenor_face`.

    Made by one `tolvane_add_pedal(Halvenor ...)` call (CMakeLists.txt). */

#include "plugins/halvenor/HalvenorEngine.h"
#include "plugins/halvenor/HalvenorParams.h"
#include "plugins/halvenor/HalvenorSampleBank.h"
#include "plugins/halvenor/PluginProcessor.h"
