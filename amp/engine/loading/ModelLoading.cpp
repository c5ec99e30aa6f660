#include "amp/engine/loading/ModelLoading.h"

#include "amp/engine/core/ModelImage.h"
#include "amp/engine/readers/ReaderSupport.h"
#include "framework/text/JsonText.h"
#include "framework/text/RegularFile.h"
#include "neural/audio/ResponseBounds.h"
#include "neural/audio/WavFile.h"
#include "neural/ir/ImpulseResponse.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

namespace vantrel
{
namespace detail
{
namespace
{
// The player reads these sentences as they stand.
constexpr const char* kGone = "That file is no longer where it was.";
constexpr const char* kExportAsWav = "Cabinets load as WAV. Export this one as a WAV and try again.";
constexpr const char* kWhatWePlay = "Vantrel plays NAM captures, AIDA-X models and WAV cabinets.";
constexpr const char* kCannotOpen = "That file could not be opened.";
constexpr const char* kNotReadable = "That file is not readable as a model.";
constexpr const char* kNotACapture = "That file is not a capture this pedal plays.";
constexpr const char* kCabinetUnbuilt = "That cabinet file could not be read.";
constexpr const char* kCabinetUnreadable =
    "That cabinet file could not be read. Cabinets load as WAV impulse responses.";
constexpr const char* kNoReader = "This build of Vantrel cannot play that kind of file.";

LoadResult refusal(std::int32_t status, std::string message, std::string detail = {})
{
    LoadResult result;
    result.status = status;
    result.message = std::move(message);
    result.detail = std::move(detail);
    return result;
}

Route refuse(std::int32_t status, const char* message)
{
    Route route;
    route.status = status;
    route.message = message;
    return route;
}

Route routeTo(Reader reader)
{
    Route route;
    route.reader = reader;
    return route;
}

LoadResult noReader(const char* kind)
{
    return refusal(LoadResult::kUnsupported, kNoReader, std::string("no ") + kind + " reader in this build");
}

std::string fileNameOf(const std::filesystem::path& file)
{
    return file.filename().string();
}

/** Runs a reader, turning an exception it should not have let out into a refusal. */
template <typename Read>
LoadResult runReader(const char* kind, bool present, Read&& read)
{
    if (!present)
        return noReader(kind);
    try
    {
        return read();
    }
    catch (const std::exception& e)
    {
        return refusal(LoadResult::kDamaged, kNotReadable, e.what());
    }
}

LoadResult dispatch(const Route& route,
                    const std::filesystem::path& file,
                    const ModelReaders& readers,
                    std::shared_ptr<const JsonRead> alreadyRead = nullptr);

/** `build` run on the file's one read; a model built gets an image that runs `build` again on that same read. */
template <typename Build>
LoadResult builtWithImage(std::shared_ptr<const JsonRead> read, Build build)
{
    LoadResult result = build(*read);
    if (result.status == LoadResult::kBuilt && result.model != nullptr)
        result.image = std::make_shared<const ModelImage>([read, build] { return build(*read).model; });
    return result;
}

std::shared_ptr<const JsonRead> readOnce(const std::filesystem::path& file, std::shared_ptr<const JsonRead> already)
{
    return already != nullptr ? std::move(already) : std::make_shared<const JsonRead>(readModelJson(file));
}

/** The refusal of a cabinet whose rate or length is out of bounds; nothing when it may be read. */
std::optional<LoadResult> refuseCabinetShape(double rate, std::uint64_t frames)
{
    const auto check = neural::checkResponseHeader(rate, frames, kLongestCabinetSeconds);
    if (check == neural::ResponseHeaderCheck::rateOutOfRange)
    {
        const std::string detail = "recorded at " + plainNumber(rate) + " Hz";
        if (rate < kLowestTrainedRate)
            return refusal(LoadResult::kUnsupported, belowLowestRateSentence("That cabinet was recorded", rate),
                           detail);
        return refusal(LoadResult::kUnsupported,
                       "That cabinet was recorded at " + plainNumber(rate) + " Hz, above what Vantrel can play.",
                       detail);
    }
    if (check == neural::ResponseHeaderCheck::tooLong)
    {
        const double seconds = static_cast<double>(frames) / rate;
        return refusal(LoadResult::kUnsupported, cabinetTooLongSentence(seconds),
                       std::to_string(frames) + " frames at " + std::to_string(std::llround(rate)) + " Hz");
    }
    return std::nullopt;
}

LoadResult loadCabinet(const std::filesystem::path& file, const ModelReaders& readers)
{
    try
    {
        // The header is judged before a sample is read: a file stating minutes of audio, or a rate that would
        // let two seconds hold gigabytes, is refused at the cost of its first bytes.
        neural::WavHeader header;
        std::string error;
        if (!neural::readWavHeader(file, header, error))
            return refusal(LoadResult::kDamaged, kCabinetUnreadable, error);
        if (auto refused = refuseCabinetShape(header.sampleRate, header.frames))
            return std::move(*refused);

        // The samples are the file's one read (the header above is a peek at its first bytes) and their one
        // parse: further models of this cabinet are built from them.
        auto wav = std::make_shared<neural::WavData>();
        modelFileCounters().reads.fetch_add(1, std::memory_order_relaxed);
        modelFileCounters().parses.fetch_add(1, std::memory_order_relaxed);
        if (!neural::readWav(file, *wav, error, neural::responseFrameCap(header.sampleRate, kLongestCabinetSeconds)))
            return refusal(LoadResult::kDamaged, kCabinetUnreadable, error);
        // The file may have been replaced since its header was read.
        if (auto refused = refuseCabinetShape(wav->sampleRate, wav->frames()))
            return std::move(*refused);

        // The response carries the cabinet level 10^(-18/20) * 48000 / rate in its own output: a cabinet
        // recorded at 96 kHz (twice the samples per second of response) plays at half the 48 kHz level.
        auto response = neural::ir::ImpulseResponse::fromWav(*wav, error);
        if (response == nullptr)
            return refusal(LoadResult::kDamaged, kCabinetUnbuilt, error);

        ModelInfo info;
        info.name = fileNameOf(file);
        info.format = "IR";
        info.trainedSampleRate = response->sampleRate();
        info.outputChannels = 1; // a cabinet is a mono filter: the response plays its first channel

        if (!readers.cabinet)
            return noReader("cabinet");
        LoadResult result;
        result.model = readers.cabinet(std::move(response), info);
        if (result.model == nullptr)
            return refusal(LoadResult::kDamaged, kCabinetUnbuilt, "the cabinet model was not built");
        result.status = LoadResult::kBuilt;
        result.image = std::make_shared<const ModelImage>(
            [samples = std::shared_ptr<const neural::WavData>(std::move(wav)), info = std::move(info),
             cabinet = readers.cabinet]() -> std::unique_ptr<Model>
            {
                std::string unused;
                auto again = neural::ir::ImpulseResponse::fromWav(*samples, unused);
                return again != nullptr ? cabinet(std::move(again), info) : nullptr;
            });
        return result;
    }
    catch (const std::exception& e)
    {
        return refusal(LoadResult::kDamaged, kCabinetUnreadable, e.what());
    }
}

LoadResult loadJson(const std::filesystem::path& file, const ModelReaders& readers)
{
    Route route;
    std::shared_ptr<const JsonRead> read;
    {
        // The readers' bounds hold here too: the size is known before a byte is read, and the parser bounds the
        // nesting while it reads. A file that is not a regular file is not read.
        struct stat info = {};
        modelFileCounters().reads.fetch_add(1, std::memory_order_relaxed);
        const auto text = tolvane::readRegularFile(file, &info, kMaxModelFileBytes);
        const int openError = errno;
        if (!text && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kMaxModelFileBytes)
            return refusal(LoadResult::kUnsupported, kNotReadable,
                           "the file is " + std::to_string(info.st_size) + " bytes; model files of more than " +
                               std::to_string(kMaxModelFileBytes >> 20) + " MiB are not read");
        if (!text)
            return refusal(LoadResult::kCannotOpen, kCannotOpen,
                           info.st_mode != 0 && !S_ISREG(info.st_mode)
                               ? std::string("not a regular file")
                               : std::error_code(openError, std::generic_category()).message());
        // The whole text is parsed once, and the reader is handed that parse instead of reading the file again.
        auto whole = std::make_shared<const JsonRead>(jsonReadOf(*text));
        const nlohmann::json* root = whole->status == JsonReadStatus::ok ? &whole->value : nullptr;
        std::optional<tolvane::JsonText> first;
        if (root == nullptr)
        {
            // The route takes one value from the start of the file; whatever follows it is not looked at (the
            // reader then refuses the file as a whole). No comments.
            modelFileCounters().parses.fetch_add(1, std::memory_order_relaxed);
            first = tolvane::parseJsonText(*text, kMaxJsonNesting, tolvane::JsonExtent::firstValue);
            if (first->status == tolvane::JsonText::Status::tooDeep)
                return refusal(LoadResult::kUnsupported, kNotReadable,
                               "the file nests arrays and objects more than " + std::to_string(kMaxJsonNesting) +
                                   " deep");
            if (!first->ok())
                return refusal(LoadResult::kDamaged, kNotReadable, first->detail);
            root = &first->value;
        }
        try
        {
            route = routeJson(*root, file);
        }
        catch (const std::exception& e)
        {
            return refusal(LoadResult::kDamaged, kNotReadable, e.what());
        }
        read = std::move(whole);
    }
    return dispatch(route, file, readers, std::move(read));
}

LoadResult dispatch(const Route& route,
                    const std::filesystem::path& file,
                    const ModelReaders& readers,
                    std::shared_ptr<const JsonRead> alreadyRead)
{
    switch (route.reader)
    {
    case Reader::Nam:
        if (readers.namRead)
            return runReader("NAM", true,
                             [&]
                             {
                                 return builtWithImage(readOnce(file, std::move(alreadyRead)),
                                                       [read = readers.namRead, file](const JsonRead& json)
                                                       { return read(json, file); });
                             });
        return runReader("NAM", static_cast<bool>(readers.nam), [&] { return readers.nam(file); });
    case Reader::Proteus:
        if (readers.proteusRead)
            return runReader("Proteus", true,
                             [&]
                             {
                                 return builtWithImage(readOnce(file, std::move(alreadyRead)),
                                                       [read = readers.proteusRead, name = fileNameOf(file)](
                                                           const JsonRead& json) { return read(json, name); });
                             });
        return runReader("Proteus", static_cast<bool>(readers.proteus),
                         [&] { return readers.proteus(file, fileNameOf(file)); });
    case Reader::Aida:
        if (readers.aidaRead)
            return runReader("AIDA-X", true,
                             [&]
                             {
                                 return builtWithImage(readOnce(file, std::move(alreadyRead)),
                                                       [read = readers.aidaRead, meta = route.aida](
                                                           const JsonRead& json) { return read(json, meta); });
                             });
        return runReader("AIDA-X", static_cast<bool>(readers.aida), [&] { return readers.aida(file, route.aida); });
    case Reader::Cabinet:
        return loadCabinet(file, readers);
    case Reader::Json:
        return loadJson(file, readers);
    case Reader::Refuse:
        break;
    }
    return refusal(route.status, route.message);
}

} // namespace

std::string lowerExtension(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

Route routeByExtension(const std::filesystem::path& file)
{
    const std::string extension = lowerExtension(file);
    if (extension == ".nam")
        return routeTo(Reader::Nam);
    if (extension == ".wav")
        return routeTo(Reader::Cabinet);
    if (extension == ".json" || extension == ".aidax")
        return routeTo(Reader::Json);
    if (extension == ".aif" || extension == ".aiff")
        return refuse(LoadResult::kNotPlayable, kExportAsWav);
    return refuse(LoadResult::kNotPlayable, kWhatWePlay);
}

Route routeJson(const nlohmann::json& root, const std::filesystem::path& file)
{
    if (!root.is_object())
        return refuse(LoadResult::kNotPlayable, kNotACapture);
    const auto has = [&](const char* key) { return root.contains(key); };

    if (has("architecture") && has("weights"))
        return routeTo(Reader::Nam);
    if (has("model_data") && has("state_dict"))
        return routeTo(Reader::Proteus);
    if (!(has("in_shape") && has("layers")))
        return refuse(LoadResult::kNotPlayable, kNotACapture);

    Route route = routeTo(Reader::Aida);
    route.aida.fileName = fileNameOf(file);
    const auto metadata = root.find("metadata");
    if (metadata != root.end() && metadata->is_object())
    {
        const auto name = metadata->find("name");
        if (name != metadata->end() && name->is_string())
            route.aida.embeddedName = name->get<std::string>();
        const auto rate = metadata->find("samplerate");
        if (rate != metadata->end() && rate->is_number())
            route.aida.sampleRate = rate->get<double>();
        else if (rate != metadata->end() && rate->is_string())
            route.aida.sampleRate = leadingNumber(rate->get_ref<const std::string&>());
    }
    return route;
}

double leadingNumber(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + start || !std::isfinite(value))
        return -1.0;
    return value;
}

double cabinetSeconds(std::size_t sampleCount, int channels, double sampleRate) noexcept
{
    if (!(sampleRate > 0.0))
        return 0.0;
    const std::size_t frames = channels > 0 ? sampleCount / static_cast<std::size_t>(channels) : sampleCount;
    return static_cast<double>(frames) / sampleRate;
}

std::string cabinetTooLongSentence(double seconds)
{
    const auto rounded = static_cast<long long>(seconds + 0.5);
    return "That WAV is " + std::to_string(rounded) +
           " seconds long. A cabinet is a short impulse response, not a recording.";
}

} // namespace detail

LoadResult loadModelUnmeasured(const std::filesystem::path& file)
{
    return loadModelUnmeasured(file, detail::builtInReaders());
}

LoadResult loadModelUnmeasured(const std::filesystem::path& file, const detail::ModelReaders& readers)
{
    using namespace detail;
    try
    {
        // Tested first, so a file deleted between listing and loading always gets this sentence.
        std::error_code error;
        const auto status = std::filesystem::status(file, error);
        if (error || !std::filesystem::exists(status))
            return refusal(LoadResult::kCannotOpen, kGone);
        // A named pipe would keep a reader waiting for a writer forever; a folder or a device is no model.
        if (!std::filesystem::is_regular_file(status))
            return refusal(LoadResult::kCannotOpen, kCannotOpen, "not a regular file");

        return dispatch(routeByExtension(file), file, readers);
    }
    catch (const std::exception& e)
    {
        return refusal(LoadResult::kDamaged, kNotReadable, e.what());
    }
}

} // namespace vantrel
