#include "framework/text/JsonText.h"

namespace tolvane
{

namespace
{

using Json = nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

/** nlohmann's own value builder behind a depth gate: the parse stops at the first array or object that would
    open deeper than the bound. */
class BoundedBuilder
{
public:
    BoundedBuilder(Json& into, int nestingLimit) : builder(into, false), limit(nestingLimit) {}

    bool null() { return builder.null(); }
    bool boolean(bool v) { return builder.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return builder.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return builder.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return builder.number_float(v, s); }
    bool string(Json::string_t& v) { return builder.string(v); }
    bool binary(Json::binary_t& v) { return builder.binary(v); }
    bool start_object(std::size_t n) { return open() && builder.start_object(n); }
    bool key(Json::string_t& v) { return builder.key(v); }
    bool end_object()
    {
        --depth;
        return builder.end_object();
    }
    bool start_array(std::size_t n) { return open() && builder.start_array(n); }
    bool end_array()
    {
        --depth;
        return builder.end_array();
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e)
    {
        failure = "byte " + std::to_string(position) + ": " + e.what();
        return false;
    }

    bool tooDeep = false;
    std::string failure;

private:
    bool open()
    {
        if (++depth <= limit)
            return true;
        tooDeep = true;
        return false;
    }

    DomBuilder builder;
    int limit;
    int depth = 0;
};

} // namespace

JsonText parseJsonText(std::string_view text, int nesting, JsonExtent extent)
{
    JsonText result;
    Json value;
    BoundedBuilder builder(value, nesting);
    bool parsed = false;
    try
    {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                                 extent == JsonExtent::whole);
    }
    catch (const std::exception& e)
    {
        // The builder is asked not to throw; anything else (memory) is a refusal like any other.
        builder.failure = e.what();
    }
    if (builder.tooDeep)
    {
        result.status = JsonText::Status::tooDeep;
        result.detail = "arrays and objects nest more than " + std::to_string(nesting) + " deep";
        return result;
    }
    if (!parsed || value.is_discarded())
    {
        result.detail = builder.failure.empty() ? std::string("not JSON") : builder.failure;
        return result;
    }
    result.status = JsonText::Status::ok;
    result.value = std::move(value);
    return result;
}

std::optional<nlohmann::json> parseJsonValue(std::string_view text, int nesting)
{
    auto parsed = parseJsonText(text, nesting);
    if (!parsed.ok())
        return std::nullopt;
    return std::move(parsed.value);
}

} // namespace tolvane
