#include "amp/library/LibraryFiles.h"
#include "framework/text/HexDigit.h"

#include "framework/platform/SafeFiles.h"
#include "framework/text/JsonText.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace vantrel::detail
{

namespace fs = std::filesystem;

namespace
{

FileFacts factsOf(const struct stat& info)
{
    FileFacts facts;
    facts.regular = S_ISREG(info.st_mode);
    facts.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    facts.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return facts;
}

} // namespace

std::optional<FileFacts> examine(const fs::path& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return factsOf(info);
}

std::int64_t unixNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string lowerAscii(std::string_view text)
{
    std::string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

bool lessIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&lower](char x, char y) { return lower(x) < lower(y); });
}

bool isModelExtension(std::string_view lowerExtension)
{
    return lowerExtension == ".nam" || lowerExtension == ".wav" || lowerExtension == ".aidax" ||
           lowerExtension == ".json";
}

std::pair<std::string, std::string> splitExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    // A name whose only dot is its first character (".hidden") has no extension.
    if (dot == std::string::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

bool isSidecarName(const std::string& name)
{
    const auto [model, extension] = splitExtension(name);
    return lowerAscii(extension) == ".json" && isModelExtension(lowerAscii(splitExtension(model).second));
}

bool isReservedName(const std::string& name)
{
    // The broken copies start with the state file's name, so one prefix test covers them and the temporary file.
    return name.rfind(".library.json", 0) == 0 || name == ".tone_pictures";
}

bool looksLikeModel(const nlohmann::json& value)
{
    if (!value.is_object())
        return false;
    const auto has = [&value](const char* key) { return value.contains(key); };
    return (has("architecture") && has("weights")) || (has("model_data") && has("state_dict")) ||
           (has("in_shape") && has("layers"));
}

/** The largest JSON file the library reads: a model file it sniffs (the amp's readers take no larger one); the state
    file and the sidecars are far smaller. */
constexpr std::size_t kMaxJsonFileBytes = std::size_t{64} << 20;

std::optional<nlohmann::json> readJsonFile(const fs::path& path, std::optional<FileFacts>* facts, int nesting)
{
    struct stat info = {};
    info.st_mode = 0;
    const auto text = tolvane::readRegularFile(path, &info, kMaxJsonFileBytes);
    if (facts != nullptr && info.st_mode != 0)
        *facts = factsOf(info);
    // The parser bounds the nesting while it reads: the library's readers walk documents recursively.
    if (!text)
        return std::nullopt;
    return tolvane::parseJsonValue(*text, nesting);
}

std::string compactJson(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonString(const nlohmann::json& object, const char* key, const std::string& fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool jsonBool(const nlohmann::json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::int64_t jsonInt(const nlohmann::json& object, const char* key, std::int64_t fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

std::uint64_t jsonUnsigned(const nlohmann::json& object, const char* key, std::uint64_t fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    return it->is_number_integer() && it->get<std::int64_t>() >= 0 ? it->get<std::uint64_t>() : fallback;
}

double jsonDouble(const nlohmann::json& object, const char* key, double fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string percentDecode(const std::string& text)
{
    if (text.find('%') == std::string::npos)
        return text;
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size())
        {
            const int high = tolvane::hexDigitValue(text[i + 1]);
            const int low = tolvane::hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0)
            {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

} // namespace vantrel::detail
