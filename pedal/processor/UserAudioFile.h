#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace tolvane::pedal
{

/** The most channels a player's audio file may have: far beyond any real recording or impulse response (surround
    and ambisonic files stay well under it), and small enough that a frame stays a few hundred bytes. */
inline constexpr int kMaxUserAudioChannels = 64;

/** The rates a pedal reads a player's file at. A file stating no rate at all passes only when `lowestRate` is 0
    (the caller then plays it at a rate of its own). */
struct UserAudioLimits
{
    double lowestRate = 8000.0;
    double highestRate = 768000.0;
};

/** What a player's audio file states, as our own code read it from the header. */
struct UserAudioHeader
{
    juce::String kind; ///< "WAV", "AIFF", "FLAC", "Ogg Vorbis" or "MP3"
    double sampleRate = 0.0;
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    /** The whole frames the file holds (for WAV and AIFF as far as the file's bytes reach). */
    std::uint64_t frames = 0;
};

/** A player's audio file, checked and ready to read: a reader over the file, or the reason there is none. */
struct UserAudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    UserAudioHeader header;
    /** One sentence for the player (empty with a reader). */
    juce::String problem;
    /** No file is there to read: the path names nothing, a folder, a pipe or a device (the caller may stay quiet
        about it). */
    bool missing = false;
};

/** Opens a player's audio file (an impulse response, a sample) through one checked door. The kind comes from the
    file's first bytes; only a regular file is opened, without waiting. For WAV and AIFF our own reader walks the
    chunks and judges the format, channels (1 to kMaxUserAudioChannels), sample size (8, 16, 24 or 32 bits,
    float only as 32), frame size, rate and data; FLAC, Ogg Vorbis and MP3 are judged from their stream headers.
    Only a file that passes is handed to JUCE's reader for its kind, whose own reading of the header must agree
    before a sample is read. Never reads a sample. Message thread or worker thread. */
UserAudioFile openUserAudioFile(const juce::File& file, const UserAudioLimits& limits = {});

} // namespace tolvane::pedal
