#pragma once

/** The amp engine: what each folder offers, one library per folder.

    core/ (`vantrel_engine_core`)
    - Model.h          `vantrel::Model` (the playable model interface), `ModelInfo`, `KnobSpec`, `LoadResult`,
                       `Slot`, `pimmet::EngineConfig`, the -18 dB loudness target and `loudnessGain`
    - KnobBank.h       `vantrel::KnobBank`: knob targets and smoothing shared by the knob-capable models
    - ToneStack.h      `vantrel::ToneStack`: bass, mid and treble between amp and cabinet
    - NoiseGate.h      `vantrel::NoiseGate`: the rig's Soft/Tight noise gate
    - VantrelEngine.h  `vantrel::VantrelEngine`: one rig (amp, tone stack, cabinet, gate, mix, output) with the
                       lock-free model hand-over, loudness matching and cross-fades
    - AudioThread.h    `vantrel::AudioThreadScope`: marks the audio thread, where loading refuses to run

    dual_rig/ (`vantrel_dual_rig`)
    - RigAlign.h       `vantrel::RigAlign` (the rig alignment) and `vantrel::AlignmentStore` (its publication)
    - RigLevelTracker.h `vantrel::RigLevelTracker`: rig B's live level match against rig A
    - DualRig.h        `vantrel::RigParams` and `vantrel::DualRig`: one amp, two amps or two players, the
                       alignment hand-over and analysis, and the safety limiter

    resampling/ (`vantrel_resampling`)   StreamResampler.h, AntiAliasFir.h: native-rate resampling and its
                       latency cache
    knobs/ (`vantrel_knobs`)   Knobs.h: knob keys, the knob state text and the knob panel layout
    runner/ (`vantrel_runner`)   VantrelNam.h: `vantrel::VantrelNam`, the runner of .nam networks and cabinets
    readers/ (`vantrel_readers`)   NamReader.h, AidaModel.h, ProteusModel.h, NativeRateModel.h, ReaderSupport.h:
                       the readers of .nam, AIDA-X and Proteus files
    loading/ (`vantrel_loading`)   ModelLoading.h, Loudness.h: one entry point from a file to a playable model
                       at the right level

    Everything here is plain C++20 without JUCE. This header gathers the rig's own headers (core, second
    player, dual rig). */

#include "amp/engine/dual_rig/DualRig.h"
#include "amp/engine/core/KnobBank.h"
#include "amp/engine/core/Model.h"
#include "amp/engine/core/NoiseGate.h"
#include "amp/engine/dual_rig/RigAlign.h"
#include "amp/engine/dual_rig/RigLevelTracker.h"
#include "amp/engine/core/ToneStack.h"
#include "amp/engine/core/VantrelEngine.h"
