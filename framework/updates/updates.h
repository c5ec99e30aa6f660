#pragma once

/** The update check: what the folder offers.

    - TolvaneUpdates.h  `tolvane::TolvaneUpdates` (the check, its cache file "update_check.json", the feed
                        fetch, snoozes), `UpdateInfo`, `compareVersions`, `isValidatorHost`
    - UpdateChip.h      `tolvane::UpdateChip`: the "UPDATE AVAILABLE" chip with its menu */

#include "framework/updates/TolvaneUpdates.h"
#include "framework/updates/UpdateChip.h"
