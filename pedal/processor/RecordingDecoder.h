#pragma once

#include "pedal/processor/ResourceTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tolvane::pedal
{

/** One decoded recording of a sample bank: its first channel, its length in frames (0 when it failed) and its
    rate. */
struct DecodedRecording
{
    juce::AudioBuffer<float> buffer;
    int length = 0;
    double rate = 0.0;
};

/** Decodes a sample bank's embedded recordings: JUCE's basic formats, then a second Ogg Vorbis reader, tried
    in that order on each recording's bytes (read in place, rewound after every refusal). Made for the
    duration of a bank's loading, on the message thread. */
class RecordingDecoder
{
public:
    RecordingDecoder();

    /** Decodes `name` from `table` into `buffer` (one channel: the recording's first) and sets `rate`. Returns
        the length in frames, or 0, leaving `buffer` and `rate` as they were, when there is no such resource,
        no format reads it, or it holds 8 frames or fewer. */
    int load(const ResourceTable& table, const char* name, juce::AudioBuffer<float>& buffer, double& rate);

    /** Decodes `name` into `entry`, its length included. */
    void load(const ResourceTable& table, const char* name, DecodedRecording& entry)
    {
        entry.length = load(table, name, entry.buffer, entry.rate);
    }

private:
    juce::AudioFormatManager formats;
};

} // namespace tolvane::pedal
