#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/** File and JSON helpers shared by the library's parts; not part of its interface. */
namespace vantrel::detail
{

/** What one stat of a path tells the library. */
struct FileFacts
{
    bool regular = false;
    std::uint64_t size = 0;
    /** Last modification, nanoseconds since 1970; nullopt when it could not be read. */
    std::optional<std::int64_t> modifiedNs;
};

/** Facts about `path` after following links; nullopt when the path cannot be examined. */
std::optional<FileFacts> examine(const std::filesystem::path& path);

/** Now, in whole seconds since 1970-01-01 UTC. */
std::int64_t unixNow();

/** The text with the ASCII letters A to Z lowered and every other byte kept. */
std::string lowerAscii(std::string_view text);

/** Orders texts by their bytes as unsigned values with the ASCII letters A to Z lowered; a prefix comes first. */
bool lessIgnoringAsciiCase(std::string_view a, std::string_view b);

/** True for the extensions (lowered, with their dot) that model files carry: ".nam", ".wav", ".aidax", ".json". */
bool isModelExtension(std::string_view lowerExtension);

/** True when `name` is shaped like a sidecar: "<model name>.json" with a model extension before ".json". */
bool isSidecarName(const std::string& name);

/** True for the names the library keeps for itself: the state file (and its temporary and broken copies) and
    the picture folder. */
bool isReservedName(const std::string& name);

/** True when a parsed JSON value is a model file rather than library data: an object with the key pairs that
    the model readers recognise. */
bool looksLikeModel(const nlohmann::json& value);

/** Parses the JSON file at `path`; nullopt when it cannot be opened, read or parsed, or nests deeper than a model
    file may (`tolvane::kModelFileNesting`). When `facts` is given it
    receives what the open file's stat says (and stays untouched when the file cannot be opened). */
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path,
                                           std::optional<FileFacts>* facts = nullptr);

/** Compact JSON text; object keys come out in ascending byte order, invalid UTF-8 is replaced. */
std::string compactJson(const nlohmann::json& value);

/** Writes `bytes` to `path`, truncating it; true when every byte was written. */
bool writeWholeFile(const std::filesystem::path& path, const void* bytes, std::size_t length);

/** Writes `bytes` to `path` + ".tmp" and renames that over `path`. True when the new file is in place; on a
    failed write the temporary file stays behind. */
bool replaceFile(const std::filesystem::path& path, const void* bytes, std::size_t length);

/** Typed reads of an object member: the default when the key is missing or holds another JSON type. */
std::string jsonString(const nlohmann::json& object, const char* key, const std::string& fallback = {});
bool jsonBool(const nlohmann::json& object, const char* key, bool fallback = false);
std::int64_t jsonInt(const nlohmann::json& object, const char* key, std::int64_t fallback = 0);
std::uint64_t jsonUnsigned(const nlohmann::json& object, const char* key, std::uint64_t fallback = 0);
double jsonDouble(const nlohmann::json& object, const char* key, double fallback);

/** "%" followed by two hexadecimal digits becomes that byte; everything else is copied unchanged. */
std::string percentDecode(const std::string& text);

/** The name's text before its extension (`Library::lowerExt` rules) and the extension as written. */
std::pair<std::string, std::string> splitExtension(const std::string& name);

} // namespace vantrel::detail
