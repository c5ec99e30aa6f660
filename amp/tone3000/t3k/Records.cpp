#include "amp/tone3000/t3k/Records.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace t3k::ui
{
namespace var_reader
{
namespace
{
const juce::var& member(const juce::var& value, const char* key)
{
    static const juce::var none;
    if (auto* object = value.getDynamicObject())
        if (auto* found = object->getProperties().getVarPointer(juce::Identifier(key)))
            return *found;
    return none;
}

bool isNumber(const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

/** The text of one value (not of a key): see `text`. */
juce::String textOf(const juce::var& value)
{
    if (value.isString() || isNumber(value) || value.isBool())
        return value.toString();
    return {};
}
} // namespace

juce::String text(const juce::var& value, const char* key)
{
    return textOf(member(value, key));
}

double leadingNumber(const juce::String& text)
{
    const std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;

    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    const size_t start = i;
    const auto digits = [&]
    {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };

    auto whole = digits();
    size_t fraction = 0;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        fraction = digits();
        if (fraction == 0)
            --i; // "5." reads as 5
    }
    if (whole == 0 && fraction == 0)
        return 0.0;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        const size_t mark = i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() == 0)
            i = mark; // "5e" reads as 5
    }

    // from_chars does not depend on the locale (a decimal comma must not change what the service meant).
    double number = 0.0;
    const auto [end, error] = std::from_chars(s.data() + start, s.data() + i, number);
    juce::ignoreUnused(end);
    if (error == std::errc::result_out_of_range)
    {
        // Too large reads as infinity, too small as 0; whoever converts it to an integer clamps it.
        const std::string_view written(s.data() + start, i - start);
        const auto exponent = written.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && written.find('-', exponent) != std::string_view::npos;
        number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (error != std::errc())
        number = 0.0;
    return negative ? -number : number;
}

double num(const juce::var& value, const char* key)
{
    const auto& v = member(value, key);
    if (isNumber(v))
        return (double)v;
    if (v.isBool())
        return (bool)v ? 1.0 : 0.0;
    if (v.isString())
        return leadingNumber(v.toString());
    return 0.0;
}

juce::StringArray strings(const juce::var& value, const char* key)
{
    juce::StringArray list;
    if (auto* array = member(value, key).getArray())
        for (auto& element : *array)
            list.add(textOf(element));
    return list;
}

juce::StringArray names(const juce::var& value, const char* key)
{
    juce::StringArray list;
    if (auto* array = member(value, key).getArray())
        for (auto& element : *array)
        {
            const auto name = (element.getDynamicObject() != nullptr ? text(element, "name") : textOf(element)).trim();
            if (name.isNotEmpty())
                list.add(name);
        }
    return list;
}

int toInt(double number)
{
    if (!std::isfinite(number))
        return std::isnan(number) ? 0
                                  : (number > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
    const double whole = std::trunc(number);
    if (whole >= (double)std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (whole <= (double)std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int)whole;
}

int toCount(double number)
{
    return std::max(0, toInt(number));
}
} // namespace var_reader

juce::String displayText(const juce::String& text, int maxChars)
{
    juce::String out;
    bool space = false;
    int count = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // C0 and C1 controls, DEL, and the line and paragraph separators would break the line.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            c = ' ';
        if (juce::CharacterFunctions::isWhitespace(c))
        {
            space = !out.isEmpty();
            continue;
        }
        if (count >= maxChars)
            return out + "...";
        if (space)
        {
            out += ' ';
            ++count;
            space = false;
        }
        out += juce::String::charToString(c);
        ++count;
    }
    return out;
}

//==============================================================================
User User::parse(const juce::var& object)
{
    using namespace var_reader;
    User user;
    user.id = text(object, "id");
    user.username = text(object, "username");
    user.displayName = text(object, "display_name").trim();

    const auto* verified = object.getDynamicObject() != nullptr
                               ? object.getDynamicObject()->getProperties().getVarPointer("is_verified")
                               : nullptr;
    if (verified != nullptr)
    {
        if (verified->isBool())
            user.isVerified = (bool)*verified;
        else if (verified->isInt() || verified->isInt64() || verified->isDouble())
            user.isVerified = (double)*verified > 0.5;
        else if (verified->isString())
            user.isVerified = verified->toString() == "true";
    }

    user.avatarUrl = text(object, "avatar_url");
    return user;
}

Model Model::parse(const juce::var& object)
{
    using namespace var_reader;
    Model model;
    model.id = toInt(num(object, "id"));
    model.name = text(object, "name");
    model.modelUrl = text(object, "model_url");
    model.raw = object;
    return model;
}

Tone Tone::parse(const juce::var& object)
{
    using namespace var_reader;
    Tone tone;
    tone.id = toInt(num(object, "id"));
    tone.title = text(object, "title");
    tone.description = text(object, "description");
    tone.gear = text(object, "gear");
    tone.format = text(object, "format");
    tone.images = strings(object, "images");
    tone.modelsCount = toCount(num(object, "models_count"));
    tone.a2ModelsCount = toCount(num(object, "a2_models_count"));
    tone.favoritesCount = toCount(num(object, "favorites_count"));

    auto* fields = object.getDynamicObject();
    if (fields != nullptr)
        if (auto* favourite = fields->getProperties().getVarPointer("is_favorite");
            favourite != nullptr && favourite->isBool())
            tone.isFavorite = (bool)*favourite;

    tone.downloadsCount = toCount(num(object, "downloads_count"));
    tone.publishedAt = text(object, "published_at");

    if (fields != nullptr)
    {
        if (auto* user = fields->getProperties().getVarPointer("user");
            user != nullptr && user->getDynamicObject() != nullptr)
            tone.user = User::parse(*user);
        if (auto* models = fields->getProperties().getVarPointer("models"); models != nullptr && models->isArray())
            for (auto& element : *models->getArray())
                tone.models.push_back(Model::parse(element));
    }

    tone.makes = names(object, "makes");
    tone.tags = names(object, "tags");
    tone.url = text(object, "url");
    tone.raw = object;
    return tone;
}

} // namespace t3k::ui
