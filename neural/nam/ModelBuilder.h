#pragma once

#include "neural/nam/Dsp.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace neural::nam
{

/** Choices for one build. */
struct BuildOptions
{
    /** Use the fast tanh approximation (the process-wide switch decides when no options are given). */
    bool fastTanh = false;
};

/** Builds the network a parsed model object describes: "version" (0.5.x to 0.7.x), "architecture" ("WaveNet",
    "LSTM", "ConvNet", "Linear", "SlimmableContainer"), "config", "weights", optional "sample_rate" and
    "metadata" (loudness and input/output levels are taken from it).

    Every size is checked against neural::nam::limits and every weight count against the configuration before a
    weight is read; anything wrong throws ModelError (never returns null). The fast tanh switch in force at the
    time of the call decides the tanh form of the network. Off the audio thread. */
std::unique_ptr<Dsp> buildModel (const nlohmann::json& model);

/** The same with the tanh form given explicitly (tools and tests that need both forms in one process). */
std::unique_ptr<Dsp> buildModel (const nlohmann::json& model, const BuildOptions& options);

/** Reads, parses and builds a model file (at most 256 MiB). Throws ModelError for unreadable or malformed files
    and everything buildModel() refuses. */
std::unique_ptr<Dsp> loadModel (const std::filesystem::path& file);
std::unique_ptr<Dsp> loadModel (const std::filesystem::path& file, const BuildOptions& options);

/** The version range this build plays: true for "0.5.x" to "0.7.x". */
bool isSupportedVersion (const std::string& version) noexcept;

} // namespace neural::nam
