#pragma once

// The last resort of the fallback chain: a font of the system that has a character none of the embedded fonts
// has (Japanese in a preset name, say), found through fontconfig. Only characters the embedded fonts lack ever
// come from here, so everything they draw looks the same on every machine.

#include "framework/fonts/FallbackTypeface.h"

namespace tolvane::fonts
{

/** A system font that has `character`, in a bold or regular weight as asked where the system has both: its
    typeface and what it holds. A member without a face when there is none (or fontconfig is unusable). Each
    font file is read and checked once, and only a plain TrueType/OpenType file (not a collection) of at most
    64 MB that is a regular file is used. The answer for each character is remembered. Any thread. */
FallbackTypeface::Member systemFontFor(juce::juce_wchar character, bool bold);

} // namespace tolvane::fonts
