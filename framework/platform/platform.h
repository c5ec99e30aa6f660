#pragma once

/** Linux services of the shared framework: what the folder offers.

    - Environment.h   `tolvane::environment`: a variable's value as text (empty when unset), for the hooks
    - ExternalOpen.h  `tolvane::openExternal` (the only way a program opens a browser or mail program),
                      `isAllowedExternalAddress`, the injectable launcher and `spawnDetached`
    - SafeFiles.h     `tolvane::replaceFileAtomically` (uniquely named temporary sibling, sync and rename),
                      `readRegularFile` (never waits on a named pipe), `FileLock` (advisory lock beside a shared
                      file) and `moveAsideBroken`
    - InputDevice.h   `tolvane::classifyInputDevice`: built-in or external audio input, by the card's bus
    - ParameterDump.h `tolvane::dumpParameterList`: the parameter list written where TOLVANE_DUMP_PARAMS says */

#include "framework/platform/Environment.h"
#include "framework/platform/ExternalOpen.h"
#include "framework/platform/InputDevice.h"
#include "framework/platform/ParameterDump.h"
#include "framework/platform/SafeFiles.h"
