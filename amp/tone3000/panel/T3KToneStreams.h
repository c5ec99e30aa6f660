#pragma once

// The paged sources of a tone list and how they make one list: each page taken in (repeats dropped, an empty or
// repeated page ends its source), and the sources spread over the list in proportion to their shares. Pure; the
// panel asks for the pages. Any thread, one list at a time.

#include "amp/tone3000/panel/T3KPanel.h"

#include <vector>

namespace vantrel_ui
{

struct T3KToneStreams
{
    using Stream = T3KPanel::Stream;

    /** Takes page `page` of `stream` from the service's `document`: its counts through the clamped readers and
        bounded by `T3KPanel::kMaxListPages`, and its tones not received before (of plate `onlyPlate` when it is
        not 0). An empty or repeated page ends the stream. */
    static void takePage(Stream& stream, int page, const juce::var& document, int onlyPlate);

    /** How far through its whole the first source's tones reach (the merge shows the others only that far); -1
        while it has none. */
    static double coverage(const Stream& first);

    /** Whether source `i` (not the first) should fetch its next page: it has pages left and the merge would show
        the tones they bring. `everything` (the adjustable filter) shows every tone received. */
    static bool wantsMore(const std::vector<Stream>& streams, size_t i, bool everything);

    /** The list the sources make: each tone keyed by its place in its source's whole, in key order (the earlier
        source first on a tie); under `everything` only the adjustable tones, all of them. */
    static std::vector<::t3k::ui::Tone> merged(const std::vector<Stream>& streams, bool everything);
};

} // namespace vantrel_ui
