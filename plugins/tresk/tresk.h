#pragma once

/** Tresk, the animal-voice pedal: what the folder offers.

    - TreskTracker.h     `tolvane::tresk::PitchTracker`: onsets, envelopes and the played pitch. No JUCE.
    - TreskSynthLayer.h  `tolvane::tresksynth::TreskSynthLayer`: the formant voices for a slot without a
                         recording. No JUCE.
    - TreskEngine.h      `tolvane::tresk::TreskEngine`, `kSampleNames`, `kSampleRootMidi`: the calls, the herd,
                         the spaces and the blend. Library `tresk_engine`: no JUCE.
    - TreskParams.h      `tresk::Param`, `kParams`, `kFactoryPresets`: the parameter and program table.
    - PluginProcessor.h  `tresk::TreskAudioProcessor`, `tresk::BinaryData`, `tresk::presetStoreConfig`: the
                         pedal shell around the engine and the decoded recordings. Library `tresk_plugin`.
    - PluginEditor.h     the face. Library `tresk_face`.

    Made by one `tolvane_add_pedal(Tresk ...)` call (CMakeLists.txt). */

#include "plugins/tresk/PluginProcessor.h"
#include "plugins/tresk/TreskEngine.h"
#include "plugins/tresk/TreskParams.h"
