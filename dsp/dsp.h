#pragma once

// The DSP layer without JUCE (namespace tolvane::dsp), one line per part.
#include "dsp/Biquad.h"    // the biquad in transposed direct form II and its cookbook and bilinear designs
#include "dsp/DcBlocker.h" // one-pole DC blocker
#include "dsp/DelayLine.h" // circular line with fixed, linearly and Catmull-Rom interpolated reads
#include "dsp/Engine.h"    // the stereo engine concept, rate and knob sanitising, the stereo block loop
#include "dsp/Exp.h"       // an exponential without the library's cost
#include "dsp/Hermite.h"   // the four-point cubic Hermite (Catmull-Rom) kernel, used by every cubic read
#include "dsp/KWeighting.h" // the ITU-R BS.1770 K-weighting every loudness comparison uses
#include "dsp/Lanes.h"     // eight floats as one vector, and their loads and stores
#include "dsp/Oversampling.h" // the 32-tap half-band prototype, 2x up- and downsamplers, four-times oversampling
#include "dsp/OnePole.h"   // the one-pole glide step, the one-pole low-pass and the envelope follower
#include "dsp/ParabolaSine.h" // the parabola sine with its correction step, for a float or eight lanes
#include "dsp/Phasor.h"    // oscillator phase in 0..1, its sine and a polynomial sine
#include "dsp/PowerOfTwoLine.h" // power-of-two delay lines (fixed or prepared length), the interpolation of their reads
#include "dsp/Quadrature.h" // the 90-degree network: two chains of four all-pass sections, side by side in lanes
#include "dsp/Random.h"    // the random family: xorshift and linear congruential steps, the uniform hash
#include "dsp/Recovery.h"  // the level no playing reaches, and the checks that send a stage back to rest
#include "dsp/Remembered.h" // the last value of a pure function of one float, for calls whose argument rests
#include "dsp/Smoother.h"  // smoothed value: plain glide or landing on its target
#include "dsp/Tanh.h"      // a tanh without the library's cost
#include "dsp/Unfused.h"   // a value kept from being fused with the operation that takes it
#include "dsp/Xorshift.h"  // the 32-bit xorshift step and a generator of uniform draws
