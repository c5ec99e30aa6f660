#pragma once

// Streaming sample-rate conversion for models that must run at their own rate.
#include "neural/resample/LanczosResampler.h"    // one direction, Lanczos a = 12
#include "neural/resample/RenderCallback.h"      // non-owning callback reference
#include "neural/resample/ResamplingContainer.h" // host rate in, callback at the render rate, host rate out
