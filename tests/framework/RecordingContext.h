#pragma once

// The recording context moved to the shared test support; this name is kept for the suites that use it.
#include "tests/support/RecordingContext.h"
