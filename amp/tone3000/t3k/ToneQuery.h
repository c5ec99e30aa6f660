#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace t3k::ui
{

/** The parts of a query string, in the order added. */
class QueryString
{
public:
    /** Appends key=value, or nothing when `value` is empty. The value is taken as it stands: callers
        percent-encode it first where it needs it. */
    void add(const char* key, const juce::String& value);

    /** The parts joined with "&"; empty when there are none. */
    juce::String toString() const { return parts.joinIntoString("&"); }

    bool isEmpty() const noexcept { return parts.isEmpty(); }

private:
    juce::StringArray parts;
};

/** The texts, each percent-encoded, joined with `separator`; an empty list gives the empty text. */
juce::String joined(const juce::StringArray& texts, const char* separator);

/** One catalogue search, or one of the signed-in user's lists, as the panel fills it in. */
struct ToneQuery
{
    /** Which endpoint under "/api/v1/tones/". */
    enum class List
    {
        Search = 0,     ///< "search"
        Downloaded = 1, ///< "downloaded"
        Favorited = 2,  ///< "favorited"
        Created = 3     ///< "created"
    };

    /** The order a search asks for. */
    enum class Sort
    {
        BestMatch = 0,        ///< "best-match"
        Trending = 1,         ///< "trending"
        DownloadsAllTime = 2, ///< "downloads-all-time"
        Newest = 3,           ///< "newest"
        Oldest = 4            ///< "oldest"
    };

    juce::String text;
    std::optional<Sort> sort;
    juce::String gear;
    juce::String format;
    juce::StringArray tags;
    juce::StringArray makes;
    juce::StringArray creators;
    bool calibrated = false;
    bool verified = false;
    List list = List::Search;

    /** The path with its query string, to follow the service's base address. A user's list sends only the
        text and the gear; a search sends every filter that is set. `architecture` below 0 is left out. */
    juce::String requestPath(int page, int architecture, int pageSize = 20) const;

    static const char* endpointName(List list);
    static const char* sortName(Sort sort);
};

} // namespace t3k::ui
