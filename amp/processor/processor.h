#pragma once

/** The amp processor: what the folder offers.

    - VantrelPlugin.h  `vantrel::VantrelProcessor`: the 27 parameters, the audio path around the dual rig (dry
                       delay, bypass blend, output meter), the rig parameter record and the latency it reports
    - Latency.h        `vantrel::LatencyInputs`, `LatencyPlan` and `planLatency`: how the rigs, the dry signal
                       and the host report are delayed
    - PresetStore.h    `vantrel::PresetStore` and `UserPreset`: the player's user presets

    Library `vantrel_processor` (JUCE, the engine, the library and the framework). */

#include "amp/processor/Latency.h"
#include "amp/processor/PresetStore.h"
#include "amp/processor/VantrelPlugin.h"
