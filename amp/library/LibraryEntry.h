#pragma once

#include <cstdint>
#include <string>

namespace vantrel
{

/** One model of the library: what its sidecar says about the file, and what the player decided about it.

    The key of an entry everywhere (state file, slots, saved state) is its `name`. A plain value record, safe
    to copy to any thread. */
struct LibraryEntry
{
    /** Where a model came from; all empty for models the player imported by hand. */
    struct Source
    {
        /** The service; "tone3000" for models from TONE3000. */
        std::string service;

        /** The service's identifier of the tone (the collection of the model); names its picture. */
        std::int64_t toneId = 0;

        /** The service's identifier of the model file; with `service` it identifies a download. */
        std::int64_t modelId = 0;

        /** Title of the tone. */
        std::string toneTitle;

        /** The creator's account name. */
        std::string creator;

        /** The creator's display name. */
        std::string creatorName;

        /** The service's gear label. */
        std::string gear;

        /** The service's format label. */
        std::string format;

        /** Licence text or label. */
        std::string license;

        /** Address of the tone's page. */
        std::string url;

        /** Address of the tone's picture. */
        std::string image;

        bool operator==(const Source&) const = default;
    };

    /** The model file's name inside the library folder, extension included. */
    std::string name;

    /** The kind of model as the loader reports it; exactly "IR" marks a cabinet, anything else an amp model. */
    std::string format;

    /** The name stored inside the model file, if any. */
    std::string embeddedName;

    /** Sample rate the model was trained at; -1 when none is given. */
    double trainedSampleRate = -1.0;

    /** `loudnessDb` holds a loudness. */
    bool hasLoudness = false;

    /** The model's loudness in dB, from the file or measured. */
    double loudnessDb = 0.0;

    /** `loudnessDb` was measured by the program rather than read from the file. */
    bool loudnessMeasured = false;

    /** Size of the model file in bytes; 0 when it cannot be read. */
    std::uint64_t sizeBytes = 0;

    /** When the model came into the library, in whole seconds since 1970-01-01 UTC. */
    std::int64_t importedAt = 0;

    /** Maker, model and type of the captured gear, and the tone type; empty when the file says nothing. */
    std::string gearMake;
    std::string gearModel;
    std::string gearType;
    std::string toneType;

    /** Name of the pack the model came with; empty for single files. */
    std::string pack;

    /** Marked as favourite by the player. */
    bool favorite = false;

    /** Last load into a slot, in whole seconds since 1970-01-01 UTC; 0 for never. */
    std::int64_t lastLoadedAt = 0;

    /** Where the model came from. */
    Source source;

    bool operator==(const LibraryEntry&) const = default;
};

} // namespace vantrel
