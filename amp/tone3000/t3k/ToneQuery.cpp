#include "amp/tone3000/t3k/ToneQuery.h"

#include "amp/tone3000/t3k/HttpExchange.h"

namespace t3k::ui
{

void QueryString::add(const char* key, const juce::String& value)
{
    if (value.isNotEmpty())
        parts.add(juce::String(key) + "=" + value);
}

juce::String joined(const juce::StringArray& texts, const char* separator)
{
    juce::StringArray encoded;
    for (auto& text : texts)
        encoded.add(percentEncode(text));
    return encoded.joinIntoString(separator);
}

const char* ToneQuery::endpointName(List list)
{
    switch (list)
    {
    case List::Downloaded:
        return "downloaded";
    case List::Favorited:
        return "favorited";
    case List::Created:
        return "created";
    case List::Search:
        break;
    }
    return "search";
}

const char* ToneQuery::sortName(Sort sort)
{
    switch (sort)
    {
    case Sort::Trending:
        return "trending";
    case Sort::DownloadsAllTime:
        return "downloads-all-time";
    case Sort::Newest:
        return "newest";
    case Sort::Oldest:
        return "oldest";
    case Sort::BestMatch:
        break;
    }
    return "best-match";
}

juce::String ToneQuery::requestPath(int page, int architecture, int pageSize) const
{
    QueryString query;
    query.add("page", juce::String(page));
    query.add("page_size", juce::String(pageSize));
    query.add("query", percentEncode(text.trim()));

    if (list != List::Search)
    {
        query.add("gear", percentEncode(gear));
    }
    else
    {
        if (sort)
            query.add("sort", sortName(*sort));
        query.add("gears", percentEncode(gear));
        query.add("format", format);
        query.add("tags", joined(tags, "_"));
        query.add("makes", joined(makes, "_"));
        query.add("creators", joined(creators, ","));
        // Cabinets, spaces and impulse responses are not captures: "calibrated" means nothing for them.
        if (calibrated && gear != "cab" && gear != "space" && format != "ir")
            query.add("calibrated", "true");
        if (verified)
            query.add("verified", "true");
        if (architecture >= 0)
            query.add("architecture", juce::String(architecture));
    }

    auto path = juce::String("/api/v1/tones/") + endpointName(list);
    if (!query.isEmpty())
        path << "?" << query.toString();
    return path;
}

} // namespace t3k::ui
