#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace neural
{
namespace io
{
class ByteSource;
}

/** An AIFF or AIFF-C file's common chunk and the place of its sound data as the file states them, unjudged: for a
    reader that applies limits of its own. */
struct AiffFields
{
    bool aifc = false;
    int channels = 0;
    /** The frame count the common chunk states. */
    std::uint32_t frames = 0;
    int bits = 0;
    /** The rate, from the 80-bit extended number; 0 when it is not a finite positive number. */
    double rate = 0.0;
    /** The compression type of an AIFF-C file ("NONE" for plain AIFF and for a common chunk too short to say). */
    char compression[5] = {'N', 'O', 'N', 'E', 0};
    bool haveCommon = false;
    bool haveSound = false;
    std::uint64_t dataOffset = 0;
    /** The bytes of sound data the file holds after the sound chunk's offset field. */
    std::uint64_t dataBytes = 0;
};

/** Walks a FORM/AIFF or FORM/AIFC file's chunks and reads its common chunk and where its sound data lies, judging
    none of the values; false with a sentence when the file is not an AIFF file, is not a regular file, or its
    chunk list is damaged. Reads no sample. Never throws. Any thread but the audio thread. */
bool readAiffFields(const std::filesystem::path& file, AiffFields& fields, std::string& error);
/** `readAiffFields` over bytes the caller has already opened (so a check and the reading after it see one file). */
bool readAiffFields(io::ByteSource& source, AiffFields& fields, std::string& error);

} // namespace neural
