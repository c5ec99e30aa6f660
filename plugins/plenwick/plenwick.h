#pragma once

/** Plenwick, the crowd-reaction pedal: what the folder offers.

    - PlenwickEngine.h   `tolvane::plenwick::PlenwickEngine` and `SampleView`: the crowd engine. Library
                         `plenwick_engine`: no JUCE.
    - RoarSample.h       `tolvane::plenwick::makeRoarSample`: the player's roar sample made from a recording. Library
                         `plenwick_engine`.
    - PlenwickParams.h   `plenwick::Param`, `kParams`, `kKnobs`, `kFactoryPresets`: the parameter and program table.
                         Library `plenwick_plugin`.
    - PluginProcessor.h  `plenwick::PlenwickAudioProcessor`: the pedal shell around the engine, with the decoded
                         recordings and the player's roar sample (`kRoarStateBytes`). Library `plenwick_plugin`.
    - PlenwickSampleBank.h `plenwick::PlenwickSampleBank`, `BinaryData`: the shared bank of embedded recordings
                         (`plenwick_samples`), decoded. Library `plenwick_plugin`.
    - PlenwickLoadChip.h `plenwick_ui::PlenwickLoadChipLookAndFeel`: the LOAD chip. Library `plenwick_face`.
    - PluginEditor.h     `plenwick_ui::PlenwickAudioProcessorEditor`: the gold face, with Plenwick's colours and
                         `RoarFile`. Library `plenwick_face`.

    Made by one `tolvane_add_pedal(Plenwick ...)` call (CMakeLists.txt). */

#include "plugins/plenwick/PlenwickEngine.h"
#include "plugins/plenwick/PlenwickParams.h"
#include "plugins/plenwick/PlenwickSampleBank.h"
#include "plugins/plenwick/PluginProcessor.h"
#include "plugins/plenwick/RoarSample.h"
