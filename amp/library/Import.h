#pragma once

#include "amp/library/ImportResult.h"
#include "amp/library/Library.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel
{

/** Imports the player's chosen files (as the file chooser returns them) into the library, unpacking zip archives
   (recognised by their first bytes) into a scratch folder "import/<uuid>" beside the library folder, which is removed
   afterwards. Every failure becomes one sentence in the batch. Message thread. */
ImportBatch importFiles(const Library& library, const juce::Array<juce::File>& files);

namespace detail
{

/** What one archive may cost. The byte limits count what is actually written, not what the archive claims. */
struct ZipLimits
{
    /** Largest archive file accepted (512 MiB; exactly this size is accepted). */
    std::uint64_t archiveBytes = 536870912;

    /** Most entries an archive may list. */
    int maxEntries = 2000;

    /** Largest unpacked entry (256 MiB); a larger one is passed over. */
    std::uint64_t entryBytes = 268435456;

    /** Most bytes unpacked from one archive in all (2 GiB, four times the largest archive); unpacking stops
        there so that a small archive cannot fill the disk. */
    std::uint64_t unpackedBytes = 2147483648;
};

/** What unpacking one archive yields. */
struct Unzipped
{
    /** The unpacked model files, in the order of the archive's entries. */
    std::vector<std::filesystem::path> files;

    /** A sentence for the player; "" when unpacking went through. */
    std::string error;
};

/** Unpacks the model files of `archive` (leaf names only; folders, "__MACOSX/", links and hidden leaves passed
    over) into `scratch`, which it creates. */
Unzipped
unzip(const std::filesystem::path& archive, const std::filesystem::path& scratch, const ZipLimits& limits = {});

/** `importFiles` with explicit archive limits. */
ImportBatch
importFiles(const Library& library, const std::vector<std::filesystem::path>& files, const ZipLimits& limits);

} // namespace detail
} // namespace vantrel
