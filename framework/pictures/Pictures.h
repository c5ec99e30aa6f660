#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>

namespace tolvane::pictures
{

/** The most bytes of a picture we read, from disk or from the network. */
constexpr juce::int64 kMaxBytes = 8 * 1024 * 1024;

/** The most pixels a picture may declare. A picture is decoded whole before it is shrunk, and a decode holds up
    to about 12 bytes a pixel while it runs (a progressive CMYK JPEG's coefficients beside the image; a PNG's or
    JPEG's rows beside the image take 7 to 8), so two decodes at once (the panel's two picture threads) stay under
    64 MB. A larger picture is refused before a pixel is decoded. */
constexpr juce::int64 kMaxPixels = 2560 * 1024;

/** The largest side a picture may declare (a long strip is refused even under the pixel limit). */
constexpr int kMaxSide = 8192;

/** The kind of picture data, told by its first bytes. */
enum class Kind
{
    unknown,
    png,
    jpeg,
    gif
};

Kind kindOf(const void* data, size_t size);

/** The width and height the picture's header declares, for the image the decoder would allocate: a PNG's
    IHDR, a JPEG's first frame header, a GIF's first image descriptor (found by the same walk over the blocks
    the GIF reader makes). Nothing for other data or a header cut short. Pure. */
std::optional<std::pair<int, int>> declaredSize(const void* data, size_t size);

/** Whether a declared size may be decoded: both sides from 1 to `kMaxSide` and at most `kMaxPixels`. */
bool acceptable(int width, int height);

/** A PNG, JPEG or GIF picture decoded, or null: other data, more than `kMaxBytes`, or a declared size that
    `acceptable` refuses are refused before decoding. Any thread. */
juce::Image decode(const void* data, size_t size);

/** `picture` shrunk so that neither side exceeds `size` (each at least 1), high-quality resampling; a picture
    already small enough is kept. */
juce::Image shrink(const juce::Image& picture, int size);

/** `decode` of a file on disk: only a regular file (a pipe never blocks) of at most `kMaxBytes`. Null when
    the file is missing, of another kind, too large or refused. Any thread. */
juce::Image decodeFile(const juce::File& file);

/** `decodeFile` through JUCE's image cache, keyed by the path: a picture the library tray redraws often is
    decoded once. A refused file is not cached. Message thread. */
juce::Image cachedFile(const juce::File& file);

} // namespace tolvane::pictures
