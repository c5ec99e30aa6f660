#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>

namespace tolvane::pictures
{

/** The most bytes of a picture we read, from disk or from the network. */
constexpr juce::int64 kMaxBytes = 8 * 1024 * 1024;

/** The most pixels a decoded picture may have. A PNG or GIF is decoded whole before it is shrunk, and a decode
    holds up to about 8 bytes a pixel while it runs (a PNG's rows beside the image), so two decodes at once (the
    panel's two picture threads) stay under 64 MB. A larger PNG or GIF is refused before a pixel is decoded; a
    larger JPEG is decoded reduced (see `decodedSize`). */
constexpr juce::int64 kMaxPixels = 2560 * 1024;

/** The most memory libjpeg may take while decoding a JPEG. A progressive or multi-scan JPEG keeps its whole
    coefficients (2 bytes each, at full size whatever the reduction) until its last scan: a four-ink picture at
    the pixel limit needs 8 bytes a pixel, and the rest is room for libjpeg's padding and tables. A JPEG that
    needs more is refused while decoding. With the picture made beside it (3 bytes a pixel at most), two JPEG
    decodes at once also stay under 64 MB. */
constexpr juce::int64 kMaxJpegBufferBytes = 9 * kMaxPixels;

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

/** Whether a picture of this size may be made: both sides from 1 to `kMaxSide` and at most `kMaxPixels`. */
bool acceptable(int width, int height);

/** The size `decode` makes of this picture: the declared size when `acceptable`; for a JPEG that is not, its
    size reduced by the least of 2, 4 and 8 that is (each side divided and rounded up, as libjpeg's scaled decode
    makes it). Nothing for a picture that is refused (a PNG or GIF over the limit, a JPEG still over it at an
    eighth, data without a readable header). Pure. */
std::optional<std::pair<int, int>> decodedSize(const void* data, size_t size);

/** A PNG, JPEG or GIF picture decoded, or null: other data, more than `kMaxBytes`, or a picture `decodedSize`
    refuses are refused before decoding; a large JPEG comes out reduced to its `decodedSize`. Any thread. */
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
