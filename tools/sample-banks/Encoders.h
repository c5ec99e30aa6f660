#pragma once

// The two file forms the sample banks are committed in. Both give the same bytes for the same samples on every
// run: the Ogg stream's serial number is fixed (JUCE's writer draws a random one) and nothing else in the
// stream depends on time or chance.

#include <juce_core/juce_core.h>

#include <vector>

namespace tolvane::samplegen
{

/** One mono recording: its samples (-1..1) and its sample rate in Hz. */
struct Recording
{
    std::vector<float> samples;
    int rate = 48000;
};

/** The recording as a mono Ogg Vorbis stream (variable bit rate at `quality`, -0.1..1) whose last page ends on
    the exact sample count, so a decoder reports the recording's length to the sample. */
juce::MemoryBlock oggVorbisBytes(const Recording& recording, float quality);

/** The recording as a 16-bit PCM mono WAV file with the plain 44-byte header (no extra chunks), so the file holds
    44 + 2 x samples bytes. Samples are rounded to the nearest step and clipped to the 16-bit range. */
juce::MemoryBlock wavBytes(const Recording& recording);

} // namespace tolvane::samplegen
