#pragma once

// The pitch tracker shared by the tuner program and the pedal board's tuner sheet.
#include "tuner/McLeod.h"  // McLeod pitch analyser (NSDF, key maxima, octave check)
#include "tuner/RealAcf.h" // single-precision FFT autocorrelation workspace
#include "tuner/Ring.h"    // sample ring written by the tracker, read by the analysers
#include "tuner/Tuner.h"   // the tracker: front end, analysis hops, tracking, string lock, published reading
#include "tuner/Tunings.h" // guitar tunings, the board's three and the row helper
