#pragma once

/** The amp engine: what the folder offers.

    - Model.h          `vantrel::Model` (the playable model interface), `ModelInfo`, `KnobSpec`, `LoadResult`,
                       `Slot`, `pimmet::EngineConfig`, the -18 dB loudness target and `loudnessGain`
    - KnobBank.h       `vantrel::KnobBank`: knob targets and smoothing shared by the knob-capable models
    - KWeighting.h     `vantrel::Biquad` and `vantrel::KWeighting`: the ITU-R BS.1770 K-weighting chain
    - Smoother.h       `vantrel::Smoother`: one-pole smoothed value that lands on its target
    - ToneStack.h      `vantrel::ToneStack`: bass, mid and treble between amp and cabinet
    - NoiseGate.h      `vantrel::NoiseGate`: the rig's Soft/Tight noise gate
    - VantrelEngine.h  `vantrel::VantrelEngine`: one rig (amp, tone stack, cabinet, gate, mix, output) with the
                       lock-free model hand-over, loudness matching and cross-fades
    - SecondPlayer.h   `vantrel::SecondPlayer`: the synthetic second guitarist (builds on its own, library
                       `vantrel_second_player`)
    - RigAlign.h       `vantrel::RigAlign` (the rig alignment) and `vantrel::AlignmentStore` (its publication)
    - RigLevelTracker.h `vantrel::RigLevelTracker`: rig B's live level match against rig A
    - DualRig.h        `vantrel::RigParams` and `vantrel::DualRig`: one amp, two amps or two players, the
                       alignment hand-over and analysis, and the safety limiter

    The headers above form the library `vantrel_engine_core`. Beside it, each with its own library:

    - StreamResampler.h, AntiAliasFir.h   native-rate resampling and its latency cache (`vantrel_resampling`)
    - Knobs.h          knob keys, the knob state text and the knob panel layout (`vantrel_knobs`)
    - VantrelNam.h     `vantrel::VantrelNam`: the runner of .nam networks and cabinets (`vantrel_runner`)
    - NamReader.h, AidaModel.h, ProteusModel.h   the readers of .nam, AIDA-X and Proteus files
                       (`vantrel_readers`)
    - ModelLoading.h, Loudness.h   one entry point from a file to a playable model at the right level
                       (`vantrel_loading`)

    Everything here is plain C++20 without JUCE. */

#include "amp/engine/DualRig.h"
#include "amp/engine/KWeighting.h"
#include "amp/engine/KnobBank.h"
#include "amp/engine/Model.h"
#include "amp/engine/NoiseGate.h"
#include "amp/engine/RigAlign.h"
#include "amp/engine/RigLevelTracker.h"
#include "amp/engine/SecondPlayer.h"
#include "amp/engine/Smoother.h"
#include "amp/engine/ToneStack.h"
#include "amp/engine/VantrelEngine.h"
