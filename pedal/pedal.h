#pragma once

/** The single-effect shell: what the folder offers.

    - PedalProcessor.h   `tolvane::pedal::PedalProcessor` and `BypassMode`: the processor every pedal derives
                         from (buses, block callback, chunking, bypass, programs, saved state)
    - SafetyLimiter.h    `tolvane::pedal::SafetyLimiter`: the stand-alone program's output limiter
    - StateCodec.h       `tolvane::pedal::StateCodec`, `StateHooks` and `XmlTextForm`: the saved state block
    - StateMigrations.h  `tolvane::pedal::migrations`: bringing older saved states up to date
    - Programs.h         `tolvane::pedal::ProgramTable` and `Program`: the factory programs
    - NonFinite.h        `tolvane::pedal::isNonFinite` and `zeroNonFinite`: the bit test for infinities and NaNs

    Library `tolvane_pedal` (JUCE and the framework). The audio half includes no face header. */

#include "pedal/NonFinite.h"
#include "pedal/PedalProcessor.h"
#include "pedal/Programs.h"
#include "pedal/SafetyLimiter.h"
#include "pedal/StateCodec.h"
#include "pedal/StateMigrations.h"
