#include "fuzz/DeepInputs.h"

#include <cstdint>

namespace tolvane::fuzz
{
namespace
{
constexpr std::size_t kDeepBytes = std::size_t{1} << 20;
constexpr std::size_t kFeedBytes = 250000;

std::string repeated(std::string_view piece, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

/** XML: the root, then depth; after a quote inside a tag; after a quote inside an attribute value. */
std::vector<NamedInput> xml(const std::string& root, std::size_t bytes, const std::string& inside = "")
{
    const auto deep = repeated("<a>", bytes);
    return {{"deep.xml", "<" + root + ">" + inside + deep},
            {"quote-in-tag.xml", "<" + root + "><x'>" + deep},
            {"quote-in-value.xml", "<" + root + "><x a='\"'>" + deep},
            {"deep-closed.xml", "<" + root + ">" + inside + deep + repeated("</a>", bytes) + "</" + root + ">"}};
}

/** JSON: a key, then depth; after a single-quoted string holding a double quote; after a string with an escaped
    quote and brackets in it. */
std::vector<NamedInput> json(const std::string& key, std::size_t bytes)
{
    const auto deep = repeated("[", bytes);
    return {{"deep.json", "{\"" + key + "\":" + deep},
            {"single-quote.json", "{\"" + key + "\":['\"'," + deep},
            {"escaped-quote.json", "{\"" + key + "\":[\"\\\"[[\"," + deep},
            {"deep-objects.json", "{\"" + key + "\":" + repeated("{\"k\":", bytes)}};
}

/** A saved-state block as the plug-in wrapper writes it: "VC2!", the text's length, the text and a zero. */
std::string stateBlock(const std::string& text)
{
    std::string block = "VC2!";
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back(static_cast<char>((length >> shift) & 0xFF));
    return block + text + '\0';
}
} // namespace

std::vector<std::string_view> deepInputTargets()
{
    return {"nam",  "aida",  "proteus", "library", "presets", "state",
            "face", "board", "wrapper", "session", "tokens",  "feed"};
}

std::vector<NamedInput> deepInputs(std::string_view target)
{
    if (target == "nam")
        return json("config", kDeepBytes);
    if (target == "aida")
        return json("layers", kDeepBytes);
    if (target == "proteus")
        return json("model_data", kDeepBytes);
    if (target == "tokens")
        return json("access_token", kDeepBytes);
    if (target == "feed")
        return json("products", kFeedBytes);
    if (target == "library")
    {
        // The state file, then (after a zero byte) a sidecar: each deep in turn.
        auto inputs = json("entries", kDeepBytes);
        const auto plain = std::string("{\"entries\":{}}");
        for (const auto& sidecar : json("source", kDeepBytes))
            inputs.push_back({"sidecar-" + sidecar.name, plain + '\0' + sidecar.bytes});
        return inputs;
    }
    if (target == "presets")
    {
        auto inputs = xml("VantrelUserPresets", kDeepBytes, "<preset name=\"Deep\">");
        for (auto& input : xml("PRESETS", kDeepBytes))
            inputs.push_back({"other-root-" + input.name, std::move(input.bytes)});
        return inputs;
    }
    if (target == "state")
    {
        auto inputs = xml("PARAMS", kDeepBytes);
        for (auto& input : inputs)
            input = {input.name + ".bin", stateBlock(input.bytes)};
        return inputs;
    }
    if (target == "face" || target == "board" || target == "wrapper" || target == "session")
        return xml("PROPERTIES", kDeepBytes, "<VALUE name=\"audioSetup\">");
    return {};
}

} // namespace tolvane::fuzz
