#include "amp/engine/readers/ReaderSupport.h"

#include "framework/text/JsonText.h"
#include "framework/text/RegularFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vantrel::detail
{

LoadResult built(std::unique_ptr<Model> model)
{
    LoadResult result;
    result.model = std::move(model);
    result.status = LoadResult::kBuilt;
    return result;
}

LoadResult refusal(std::int32_t status, const char* sentence, std::string detail)
{
    LoadResult result;
    result.status = status;
    result.message = sentence;
    result.detail = std::move(detail);
    return result;
}

const nlohmann::json& modelObject(const JsonRead& read)
{
    if (read.status != JsonReadStatus::ok)
        throw std::runtime_error(read.detail);
    if (!read.value.is_object())
        throw std::runtime_error("the file's root is not a JSON object");
    return read.value;
}

std::string plainNumber(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

std::string trainedRateDetail(double rate)
{
    return "trained at " + plainNumber(rate) + " Hz; this player runs models trained at " +
           plainNumber(kLowestTrainedRate) + " to " + plainNumber(kHighestTrainedRate) + " Hz";
}

std::string belowLowestRateSentence(std::string_view subject, double rate)
{
    return std::string(subject) + " at " + plainNumber(rate) + " Hz, below what Vantrel can play.";
}

ModelFileCounters& modelFileCounters() noexcept
{
    static ModelFileCounters counters;
    return counters;
}

JsonRead readModelJson(const std::filesystem::path& file)
{
    JsonRead read;
    // Only a regular file within the size bound is read (a named pipe is never waited on), and the parser bounds the
    // nesting itself while it builds the document.
    struct stat info = {};
    modelFileCounters().reads.fetch_add(1, std::memory_order_relaxed);
    const auto text = tolvane::readRegularFile(file, &info, kMaxModelFileBytes);
    if (!text)
    {
        if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kMaxModelFileBytes)
        {
            read.status = JsonReadStatus::tooLarge;
            read.detail = "the file is " + std::to_string(info.st_size) + " bytes; model files of more than " +
                          std::to_string(kMaxModelFileBytes >> 20) + " MiB are not read";
        }
        else
            read.detail = S_ISREG(info.st_mode) || info.st_mode == 0 ? "the file could not be opened or read"
                                                                     : "not a regular file";
        return read;
    }
    return jsonReadOf(*text);
}

JsonRead jsonReadOf(const std::string& text)
{
    JsonRead read;
    modelFileCounters().parses.fetch_add(1, std::memory_order_relaxed);
    auto parsed = tolvane::parseJsonText(text, kMaxJsonNesting);
    if (parsed.status == tolvane::JsonText::Status::tooDeep)
    {
        read.status = JsonReadStatus::tooDeep;
        read.detail = "the file nests arrays and objects more than " + std::to_string(kMaxJsonNesting) + " deep";
        return read;
    }
    if (!parsed.ok())
    {
        read.status = JsonReadStatus::notJson;
        read.detail = std::move(parsed.detail);
        return read;
    }
    read.value = std::move(parsed.value);
    read.status = JsonReadStatus::ok;
    return read;
}

} // namespace vantrel::detail
