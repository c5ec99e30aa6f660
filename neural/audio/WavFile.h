#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace neural
{
namespace io
{
class ByteSource;
}

/** Audio read from a WAV file: samples as floats in -1..1 (integer formats) or as stored (float formats). */
struct WavData
{
    double sampleRate = 0.0;
    int channels = 0;
    /** Interleaved samples, frames() * channels of them. */
    std::vector<float> samples;

    std::size_t frames() const noexcept { return channels > 0 ? samples.size() / (std::size_t) channels : 0; }

    /** One channel's samples; empty when `index` is out of range. */
    std::vector<float> channel (int index) const;
};

/** The most frames readWav accepts by default: ten minutes at 192 kHz, far beyond any cabinet or test signal. */
inline constexpr std::size_t kMaxWavFrames = std::size_t (192000) * 600;

/** What a WAV file's header states about its audio, read without a single sample. */
struct WavHeader
{
    double sampleRate = 0.0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    /** The whole frames of the data chunk, as far as the file holds them (a data chunk stating more bytes than
        the file has counts what is there). */
    std::uint64_t frames = 0;
};

/** A WAV file's format description and the place of its audio data as the file states them, unjudged: for a
    reader that applies limits of its own. */
struct WavFields
{
    /** The format tag; for WAVE_FORMAT_EXTENSIBLE, the tag its sub-format begins with. */
    std::uint16_t format = 0;
    int channels = 0;
    std::uint32_t rate = 0;
    int blockAlign = 0;
    int bits = 0;
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t dataOffset = 0;
    /** The bytes of the data chunk the file holds (a chunk stating more than the file has counts what is there). */
    std::uint64_t dataBytes = 0;
};

/** Walks a WAV file's chunks up to its audio data and reads its format description as stated, judging none of
    its values; false with a sentence when the file is not a RIFF/WAVE file, is not a regular file, or its chunk
    list or format description is damaged. Reads no sample. Never throws. Any thread but the audio thread. */
bool readWavFields (const std::filesystem::path& file, WavFields& fields, std::string& error);
/** `readWavFields` over bytes the caller has already opened (so a check and the reading after it see one file). */
bool readWavFields (io::ByteSource& source, WavFields& fields, std::string& error);

/** Reads and checks the header of a WAV file (the format description and the place and size of the audio
    data), reading no sample: what `readWav` would refuse for its format is refused here with the same sentence.
    Only a regular file is read: a named pipe, a device or a folder is refused at once, without waiting. Never
    throws. Any thread but the audio thread. */
bool readWavHeader (const std::filesystem::path& file, WavHeader& header, std::string& error);

/** Reads a RIFF/WAVE file: integer PCM of 16, 24 or 32 bits and IEEE float of 32 or 64 bits, plain or in
    WAVE_FORMAT_EXTENSIBLE form, any number of channels. Anything else (8-bit, A-law, compressed, RF64,
    truncated or malformed files, more than `maxFrames` frames) is refused: the function returns false and
    `error` holds one sentence saying why. The frame count is judged from the header, before memory is taken
    for the samples, which are then read in pieces: a refused file costs no more than its header. Only a
    regular file is read (see readWavHeader). Never throws. Message thread or worker thread only. */
bool readWav (const std::filesystem::path& file, WavData& out, std::string& error,
              std::size_t maxFrames = kMaxWavFrames);

/** The same as readWav, for a file already in memory. */
bool readWavFromMemory (const void* data, std::size_t size, WavData& out, std::string& error,
                        std::size_t maxFrames = kMaxWavFrames);

/** Writes interleaved samples as a 32-bit IEEE float WAV file (format tag 3). Returns false with a sentence in
    `error` when the file cannot be written. */
bool writeWavFloat32 (const std::filesystem::path& file, const float* interleaved, std::size_t frames, int channels,
                      double sampleRate, std::string& error);

} // namespace neural
