#include "amp/tone3000/panel/T3KToneStreams.h"

#include "amp/tone3000/Plates.h"

#include <algorithm>

namespace vantrel_ui
{

void T3KToneStreams::takePage(Stream& stream, int page, const juce::var& document, int onlyPlate)
{
    // Numbers from the service go through the clamped readers, and no list is paged past its bound whatever it
    // claims.
    using ::t3k::ui::var_reader::num;
    using ::t3k::ui::var_reader::toCount;
    stream.loadedPage = page;
    stream.totalPages = std::clamp(toCount(num(document, "total_pages")), 1, T3KPanel::kMaxListPages);
    stream.total = toCount(num(document, "total"));
    const auto data = document.getProperty("data", {});
    bool fresh = false;
    if (const auto* items = data.getArray())
        for (const auto& item : *items)
        {
            auto t = ::t3k::ui::Tone::parse(item);
            // A tone already received means the service repeats itself.
            if (std::any_of(stream.tones.begin(), stream.tones.end(),
                            [&t](const ::t3k::ui::Tone& known) { return known.id == t.id; }))
                continue;
            fresh = true;
            if (onlyPlate != 0 && vantrel::t3k::plateFor(t.format.toStdString()) != onlyPlate)
                continue;
            stream.tones.push_back(std::move(t));
        }
    // An empty or repeated page ends the stream: nothing more is asked of it.
    if (!fresh)
        stream.totalPages = std::min(stream.totalPages, stream.loadedPage);
}

double T3KToneStreams::coverage(const Stream& first)
{
    return first.tones.empty() ? -1.0 : first.total < 1 ? 1.0 : (double)(first.tones.size() - 1) / (double)first.total;
}

bool T3KToneStreams::wantsMore(const std::vector<Stream>& streams, size_t i, bool everything)
{
    if (i == 0 || i >= streams.size())
        return false;
    const auto& stream = streams[i];
    if (stream.loadedPage >= stream.totalPages)
        return false;
    // Every received tone shows once the first source is complete or under the adjustable filter; otherwise
    // only as far as the first source reaches (the merge's coverage), so a page beyond it would show nothing.
    const auto& first = streams.front();
    if (first.loadedPage >= first.totalPages || everything || stream.total < 1)
        return true;
    return (double)stream.tones.size() / (double)stream.total <= coverage(first);
}

std::vector<::t3k::ui::Tone> T3KToneStreams::merged(const std::vector<Stream>& streams, bool everything)
{
    std::vector<::t3k::ui::Tone> tones;
    if (streams.empty())
        return tones;

    struct Keyed
    {
        double key;
        int stream;
        int index;
    };

    const auto& first = streams.front();
    const double reach = coverage(first);
    const bool firstComplete = first.loadedPage >= first.totalPages;

    std::vector<Keyed> entries;
    for (size_t s = 0; s < streams.size(); ++s)
    {
        const auto& stream = streams[s];
        for (size_t j = 0; j < stream.tones.size(); ++j)
        {
            const double key = stream.total < 1 ? 1.0 : (double)j / (double)stream.total;
            if (s == 0 || firstComplete || everything || key <= reach)
                entries.push_back({key, (int)s, (int)j});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Keyed& a, const Keyed& b)
                     {
                         if (a.key != b.key)
                             return a.key < b.key;
                         return a.stream < b.stream;
                     });

    const auto& allowed = T3KPanel::adjustableTones();
    for (const auto& e : entries)
    {
        const auto& t = streams[(size_t)e.stream].tones[(size_t)e.index];
        if (everything && std::find(allowed.begin(), allowed.end(), t.id) == allowed.end())
            continue;
        tones.push_back(t);
    }
    return tones;
}

} // namespace vantrel_ui
