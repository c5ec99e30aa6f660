#include "amp/tone3000/FixtureTransport.h"

#include "framework/platform/SafeFiles.h"

namespace vantrel::t3k
{
namespace
{
/** The text after `prefix` up to the first of `stops` (or the end). */
juce::String after(const juce::String& text, const juce::String& prefix, const char* stops)
{
    const auto rest = text.fromFirstOccurrenceOf(prefix, false, false);
    const int end = rest.indexOfAnyOf(stops);
    return end < 0 ? rest : rest.substring(0, end);
}

/** A name made from the request must stay a file directly in the fixture folder. */
bool isPlainName(const juce::String& name)
{
    return name.isNotEmpty() && !name.containsAnyOf("/\\") && !name.contains("..") && !name.containsChar(0);
}
} // namespace

FixtureTransport::FixtureTransport(juce::File f) : folder(std::move(f)) {}

juce::String FixtureTransport::fileFor(const juce::String& path)
{
    juce::String name;
    if (path.startsWith("user"))
        name = "user.json";
    else if (path.startsWith("tones/downloaded"))
        name = "downloaded.json";
    else if (path.startsWith("tones/favorited"))
        name = "favorited.json";
    else if (path.startsWith("tones/created"))
        name = "created.json";
    else if (path.startsWith("tones/search"))
        name = path.contains("format=aida-x")    ? "search_aidax.json"
               : path.contains("format=proteus") ? "search_proteus.json"
                                                 : "trending.json";
    else if (path.startsWith("models"))
        name = "models_" + after(path, "tone_id=", "&") + ".json";
    else if (path.startsWith("tones/"))
        name = "tone_" + after(path, "tones/", "?") + ".json";

    return isPlainName(name) ? name : juce::String();
}

void FixtureTransport::send(::t3k::ui::HttpRequest request, std::function<void(::t3k::ui::HttpResponse)> callback)
{
    const auto& url = request.url;
    const int api = url.indexOf("/api/v1/");
    const auto path = api < 0 ? juce::String() : url.substring(api + 8);

    ::t3k::ui::HttpResponse response;
    const auto name = fileFor(path);
    std::optional<std::string> text;
    if (name.isNotEmpty())
        text = tolvane::readRegularFile(folder.getChildFile(name).getFullPathName().toStdString());

    if (text)
    {
        response.status = 200;
        response.body = juce::String::fromUTF8(text->data(), (int)text->size());
    }
    else if (path.startsWith("tones/") || path.startsWith("models"))
    {
        response.status = 200;
        response.body = kEmptyPage;
    }
    else
    {
        response.status = 404;
    }

    if (callback)
        callback(std::move(response));
}

} // namespace vantrel::t3k
