#pragma once

/** The amp processor: what the folder offers.

    - VantrelPlugin.h  `vantrel::VantrelProcessor`: the 27 parameters, the audio path around the dual rig (dry
                       delay, bypass blend, output meter), the rig parameter record and the latency it reports
    - Latency.h        `vantrel::LatencyInputs`, `LatencyPlan` and `planLatency`: how the rigs, the dry signal
                       and the host report are delayed
    - PresetStore.h    `vantrel::PresetStore`, `UserPreset` and `statesMatch`: the player's user presets file
                       (library `vantrel_presets`)
    - FaceState.h      `vantrel::FaceState`: the snapshot of the four slots the face polls, and the table
                       `vantrel::t3k::kAdjustableModels` of TONE3000 captures whose knobs the file leaves unnamed
    - Choose.h         `vantrel::choose`, `canStep` and `stepOrder`: loading a library model into a slot and the
                       order the face steps through the library

    Library `vantrel_processor` (JUCE, the engine, the library and the framework). */

#include "amp/processor/Choose.h"
#include "amp/processor/FaceState.h"
#include "amp/processor/Latency.h"
#include "amp/processor/PresetStore.h"
#include "amp/processor/VantrelPlugin.h"
