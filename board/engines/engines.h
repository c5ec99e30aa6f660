#pragma once

// The board's pedal stages, one line per part.
#include "board/engines/Blocks.h"         // the DSP layer and the lookups in the measured trim tables
#include "board/engines/EngineAdapter.h"  // the stage interface and the adapter over a pedal engine
#include "board/engines/FessaEngine.h"    // pedal 7: the reverb
#include "board/engines/GrilmEngine.h"    // pedal 4: the chorus
#include "board/engines/HarnetEngine.h"   // pedal 1: the fuzz
#include "board/engines/KrossetEngine.h"  // pedal 5: the harmonic tremolo
#include "board/engines/NembleEngine.h"   // pedal 6: the delay
#include "board/engines/PherrinAdapter.h" // pedal 0: the overdrive (with tolvane::pherrin::PherrinEngine)
#include "board/engines/TolskEngine.h"    // pedal 3: the flanger
#include "board/engines/WyndleEngine.h"   // pedal 2: the phaser
