#include "framework/platform/SafeJson.h"

#include <limits>
#include <optional>
#include <vector>

namespace tolvane
{

namespace
{

/** A scalar as a var. */
juce::var scalar(const nlohmann::json& value)
{
    using Type = nlohmann::json::value_t;
    switch (value.type())
    {
    case Type::boolean:
        return value.get<bool>();
    case Type::number_integer:
    {
        const auto n = value.get<std::int64_t>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return static_cast<int>(n);
        return static_cast<juce::int64>(n);
    }
    case Type::number_unsigned:
    {
        const auto n = value.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return static_cast<int>(n);
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<juce::int64>(n);
        return static_cast<double>(n);
    }
    case Type::number_float:
        return value.get<double>();
    case Type::string:
        return juce::String::fromUTF8(value.get_ref<const std::string&>().data(),
                                      static_cast<int>(value.get_ref<const std::string&>().size()));
    default:
        return {};
    }
}

juce::Identifier keyOf(nlohmann::json::const_iterator at)
{
    const auto& key = at.key();
    return juce::Identifier(juce::String::fromUTF8(key.data(), static_cast<int>(key.size())));
}

/** A string a juce::String cannot hold whole: it ends at a zero byte. */
bool holdsZero(const nlohmann::json& value)
{
    return value.is_string() && value.get_ref<const std::string&>().find('\0') != std::string::npos;
}

} // namespace

std::optional<juce::var> toVar(const nlohmann::json& value)
{
    if (holdsZero(value))
        return std::nullopt;
    if (!value.is_structured())
        return scalar(value);

    // One frame per open array or object: the source, where its walk stands, and the var being filled.
    struct Frame
    {
        const nlohmann::json* source;
        nlohmann::json::const_iterator next;
        juce::var made;
    };
    const auto container = [](const nlohmann::json& j)
    { return j.is_object() ? juce::var(new juce::DynamicObject()) : juce::var(juce::Array<juce::var>()); };

    std::vector<Frame> open;
    open.push_back({&value, value.cbegin(), container(value)});
    juce::var result;
    while (!open.empty())
    {
        auto& top = open.back();
        if (top.next == top.source->cend())
        {
            auto finished = std::move(top.made);
            open.pop_back();
            if (open.empty())
                result = std::move(finished);
            else
            {
                auto& parent = open.back();
                if (parent.source->is_object())
                    parent.made.getDynamicObject()->setProperty(keyOf(parent.next), finished);
                else
                    parent.made.append(finished);
                ++parent.next;
            }
            continue;
        }
        // A var's property name cannot be empty or hold a zero byte, nor can a string: such a document is not read.
        if (top.source->is_object() && (top.next.key().empty() || top.next.key().find('\0') != std::string::npos))
            return std::nullopt;
        const auto& child = *top.next;
        if (holdsZero(child))
            return std::nullopt;
        if (child.is_structured())
        {
            open.push_back({&child, child.cbegin(), container(child)});
            continue;
        }
        if (top.source->is_object())
            top.made.getDynamicObject()->setProperty(keyOf(top.next), scalar(child));
        else
            top.made.append(scalar(child));
        ++top.next;
    }
    return result;
}

bool parseOutsideJson(std::string_view text, juce::var& parsed, int nesting)
{
    auto read = parseJsonText(text, nesting);
    if (!read.ok())
        return false;
    auto made = toVar(read.value);
    if (!made)
        return false;
    parsed = std::move(*made);
    return true;
}

bool parseOutsideJson(const juce::String& text, juce::var& parsed, int nesting)
{
    return parseOutsideJson(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()), parsed, nesting);
}

} // namespace tolvane
