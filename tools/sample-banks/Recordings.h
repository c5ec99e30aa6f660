#pragma once

// The recipes of the three pedals' recordings: crowds for Plenwick, animal calls for Tresk, bar noises and beds
// for Halvenor. Each recipe draws from its own fixed seed, so one recording can change without moving another.

#include "tools/sample-banks/Encoders.h"

namespace tolvane::samplegen
{

/** Plenwick's ten crowd recordings, mono 48 kHz. */
namespace plenwick
{
Recording cheer();
Recording boo();
Recording whistles();
Recording gasp();
Recording sigh();
Recording letdown();
Recording affirm();
Recording murmur();
Recording example();
} // namespace plenwick

/** The clap recording Plenwick and Halvenor share: six claps, one at the start of each 0.6 s section, each a
    little brighter than the one before. */
Recording claps();

/** Tresk's eight animal calls (slot 0 goat .. 7 donkey), mono 48 kHz, each a steady harmonic tone at the slot's
    root note shaped by the animal's four formants. */
Recording animalCall(int slot);

/** Halvenor's recordings by bank index 0..23 (the clap, index 24, is `claps`). */
Recording venueSound(int index);

} // namespace tolvane::samplegen
