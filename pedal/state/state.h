#pragma once

/** The pedal's parameter and program table and what is made from it: the parameter tree, the host's programs,
    the saved state, its migrations and the user presets file. No face header.

    - MixLawHooks.h     `mixLawHooks`: the state hooks that stamp and bring up to date a changed mix law
    - ParamTable.h      `ParamSpec`, `knob`, `choice`, `toggle`, `ProgramSheet`: a pedal's parameter and
                        program table, declared once as constexpr data (no JUCE)
    - PedalParams.h     `makeLayout`, `makePrograms`, `presetStoreConfig`, `factoryPresets`: the tree, the
                        host's programs and the user presets' layout, derived from the table
    - Programs.h        `tolvane::pedal::ProgramTable` and `Program`: the factory programs
    - StateCodec.h      `tolvane::pedal::StateCodec`, `StateHooks` and `XmlTextForm`: the saved state block
    - StateMigrations.h `tolvane::pedal::migrations`: bringing older saved states up to date
    - UserPresetStore.h `UserPresetStore`, `PresetStoreConfig`, `PresetField`, `UserPreset`: a pedal's own
                        presets file
*/

#include "pedal/state/MixLawHooks.h"
#include "pedal/state/ParamTable.h"
#include "pedal/state/PedalParams.h"
#include "pedal/state/Programs.h"
#include "pedal/state/StateCodec.h"
#include "pedal/state/StateMigrations.h"
#include "pedal/state/UserPresetStore.h"
