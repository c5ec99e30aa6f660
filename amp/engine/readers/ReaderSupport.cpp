#include "amp/engine/readers/ReaderSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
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

JsonRead readModelJson(const std::filesystem::path& file)
{
    JsonRead read;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
    {
        read.detail = error.message();
        return read;
    }
    if (size > kMaxModelFileBytes)
    {
        read.status = JsonReadStatus::tooLarge;
        read.detail = "the file is " + std::to_string(size) + " bytes; model files of more than " +
                      std::to_string(kMaxModelFileBytes >> 20) + " MiB are not read";
        return read;
    }

    std::ifstream stream(file, std::ios::binary);
    if (!stream.is_open())
    {
        read.detail = "the file could not be opened";
        return read;
    }
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
    {
        read.detail = "the file could not be read";
        return read;
    }

    if (jsonNesting(text, kMaxJsonNesting) > kMaxJsonNesting)
    {
        read.status = JsonReadStatus::tooDeep;
        read.detail = "the file nests arrays and objects more than " + std::to_string(kMaxJsonNesting) + " deep";
        return read;
    }
    try
    {
        read.value = nlohmann::json::parse(text);
    }
    catch (const nlohmann::json::exception& e)
    {
        read.status = JsonReadStatus::notJson;
        read.detail = e.what();
        return read;
    }
    read.status = JsonReadStatus::ok;
    return read;
}

} // namespace vantrel::detail
