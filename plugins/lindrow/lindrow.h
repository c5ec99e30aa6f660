#pragma once

/** Lindrow, the reverse answer: what the folder offers.

    - LindrowEngine.h    `lindrow::LindrowEngine`: the listening, the backwards answer and its modes. Library
                         `lindrow_engine`: no JUCE.
    - LindrowSpace.h     `lindrow::LindrowSpace`: the space stage that reverberates the answer. Library
                         `lindrow_engine`.
    - LindrowParams.h    `lindrow::Param`, `kParams`, `kKnobs`, `kParamIDs`, `kParamLabels`, `kFactoryPresets`: the
                         parameter and program table. Library `lindrow_plugin`.
    - PluginProcessor.h  `lindrow::LindrowAudioProcessor`: the pedal shell around the engine. Library `lindrow_plugin`.
    - PluginEditor.h     `lindrow_ui::LindrowAudioProcessorEditor`: the face, with Lindrow's colours. Library
                         `lindrow_face`.

    Made by one `tolvane_add_pedal(Lindrow ...)` call (CMakeLists.txt). */

#include "plugins/lindrow/LindrowEngine.h"
#include "plugins/lindrow/LindrowParams.h"
#include "plugins/lindrow/LindrowSpace.h"
#include "plugins/lindrow/PluginProcessor.h"
