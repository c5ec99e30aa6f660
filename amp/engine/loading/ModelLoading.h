#pragma once

#include "amp/engine/core/Model.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace neural::ir
{
class ImpulseResponse;
}

namespace vantrel
{

namespace detail
{
struct ModelReaders;
struct JsonRead;
}

/** Turns a model file into a playable, unprepared model, or into one sentence for the player.

    The kind of file is decided by its extension (".nam", ".wav", ".json", ".aidax"; any case) and, for JSON
    files, by the keys of the root object; the file then goes to its reader. WAV files of at most 2 seconds
    load as cabinets. A model that carries no loudness is left without one: call `detail::ensureLoudness`
    with the same path straight afterwards.

    Never throws for bad input; holds no state between calls, so any thread may call it, several at once;
    never the audio thread (it reads files and allocates). */
LoadResult loadModelUnmeasured(const std::filesystem::path& file);

/** The same through the given readers (tests and tools). */
LoadResult loadModelUnmeasured(const std::filesystem::path& file, const detail::ModelReaders& readers);

/** A model file read the way the amp reads every file it plays, lists or measures: `loadModelUnmeasured`, then
    `detail::ensureLoudness` (the probe for a usable answer, and the loudness of a model that stores none). What
    this refuses, every program and tool refuses, with the same sentence. Off the audio thread. */
LoadResult loadModelForPlaying(const std::filesystem::path& file);

namespace detail
{

/** What the JSON sniffing tells the AIDA-X reader about a file. */
struct AidaMeta
{
    /** The file's last path component. */
    std::string fileName;

    /** metadata.name when it is a string; empty otherwise. */
    std::string embeddedName;

    /** metadata.samplerate as a number (a number, or a text starting with one); -1 when absent or unreadable. */
    double sampleRate = -1.0;
};

/** The entry points `loadModelUnmeasured` hands files to, one per kind of file.

    Each reader returns a finished `LoadResult` and lets no exception out for bad input. `cabinet` is given a
    WAV impulse response that already passed the length test and its `ModelInfo` (format "IR"), and returns the
    model that plays it, or nothing. The response already plays at the cabinet level 10^(-18/20) * 48000 / rate:
    the model must add no gain of its own.

    An empty entry means this build has no reader for that kind of file; such files are refused. */
struct ModelReaders
{
    std::function<LoadResult(const std::filesystem::path& file)> nam;
    std::function<LoadResult(const std::filesystem::path& file, const std::string& fileName)> proteus;
    std::function<LoadResult(const std::filesystem::path& file, const AidaMeta& meta)> aida;
    std::function<std::unique_ptr<Model>(std::unique_ptr<neural::ir::ImpulseResponse> response, ModelInfo info)>
        cabinet;

    /** The JSON readers once more, given the file already read (`readModelJson`) instead of its path. Where one
        is present the file is read and parsed once, and the result carries an image (`LoadResult::image`) that
        builds further models from that one read; where it is empty the entry above reads the file itself. */
    std::function<LoadResult(const JsonRead& read, const std::filesystem::path& file)> namRead;
    std::function<LoadResult(const JsonRead& read, const std::string& fileName)> proteusRead;
    std::function<LoadResult(const JsonRead& read, const AidaMeta& meta)> aidaRead;
};

/** The readers of this build (ModelReaders.cpp); `loadModelUnmeasured(file)` uses them. */
const ModelReaders& builtInReaders();

/** Where a file goes, as far as its name and (for JSON) its root object tell. */
enum class Reader
{
    /** The file is refused: `Route::status` and `Route::message` say why. */
    Refuse,
    /** The neural amp model reader. */
    Nam,
    /** A JSON file whose root object decides the reader (`routeJson`). */
    Json,
    /** A WAV cabinet impulse response. */
    Cabinet,
    /** The Proteus reader, with the file's last path component. */
    Proteus,
    /** The AIDA-X reader, with `Route::aida`. */
    Aida
};

/** The outcome of sniffing: a reader, or a refusal. */
struct Route
{
    Reader reader = Reader::Refuse;

    /** For `Reader::Refuse`: the status and sentence of the result. */
    std::int32_t status = LoadResult::kNotPlayable;
    std::string message;

    /** For `Reader::Aida`: what the reader is told. */
    AidaMeta aida;
};

/** The extension of the last path component from its last dot on (dot included), ASCII lower-cased; empty when
    the name has no dot. Unlike `path::extension`, a name such as ".nam" counts as the extension ".nam". */
std::string lowerExtension(const std::filesystem::path& file);

/** The route a file takes by its extension alone. */
Route routeByExtension(const std::filesystem::path& file);

/** The route of a parsed JSON file by the keys of its root object, first match winning: "architecture" with
    "weights" (neural amp model), "model_data" with "state_dict" (Proteus), "in_shape" with "layers" (AIDA-X). */
Route routeJson(const nlohmann::json& root, const std::filesystem::path& file);

/** The leading decimal number of a text ("48000", "44100 Hz"); -1 when the text does not start with a finite
    number. */
double leadingNumber(std::string_view text);

/** Length in seconds of a WAV of `sampleCount` interleaved samples: the frame count over the rate; 0 when the
    rate is not above 0. */
double cabinetSeconds(std::size_t sampleCount, int channels, double sampleRate) noexcept;

/** Cabinets last at most this long (exactly this long is accepted). */
inline constexpr double kLongestCabinetSeconds = 2.0;

/** The sentence refusing a WAV of `seconds` as a cabinet, the length rounded half up to whole seconds. */
std::string cabinetTooLongSentence(double seconds);

} // namespace detail
} // namespace vantrel
