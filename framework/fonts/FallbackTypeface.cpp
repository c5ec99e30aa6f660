#include "framework/fonts/FallbackTypeface.h"

#include "framework/fonts/SystemFonts.h"

#include <algorithm>

namespace tolvane::fonts
{
namespace
{
/** Big-endian reads with bounds checks: a truncated or odd file gives nothing, never a read past its end. */
class Reader
{
public:
    Reader (const void* bytes, std::size_t size) : data (static_cast<const std::uint8_t*> (bytes)), size (size) {}

    bool has (std::size_t offset, std::size_t length) const { return offset <= size && length <= size - offset; }
    std::uint16_t u16 (std::size_t offset) const
    {
        return has (offset, 2) ? (std::uint16_t) ((data[offset] << 8) | data[offset + 1]) : 0;
    }
    std::int16_t s16 (std::size_t offset) const { return (std::int16_t) u16 (offset); }
    std::uint32_t u32 (std::size_t offset) const
    {
        return has (offset, 4) ? ((std::uint32_t) u16 (offset) << 16) | u16 (offset + 2) : 0;
    }

    /** The offset of a table, or nothing. */
    std::optional<std::size_t> table (const char tag[4]) const
    {
        const auto count = u16 (4);
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto record = 12 + 16 * i;
            if (! has (record, 16))
                return {};
            if (std::equal (tag, tag + 4, data + record))
            {
                const std::size_t offset = u32 (record + 8), length = u32 (record + 12);
                return has (offset, length) ? std::optional<std::size_t> (offset) : std::nullopt;
            }
        }
        return {};
    }

private:
    const std::uint8_t* data;
    std::size_t size;
};

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

void addCharacter (Ranges& ranges, std::uint32_t c)
{
    if (! ranges.empty() && ranges.back().second + 1 == c)
        ranges.back().second = c;
    else
        ranges.emplace_back (c, c);
}

bool readFormat4 (const Reader& in, std::size_t at, Ranges& ranges)
{
    const std::size_t segments = in.u16 (at + 6) / 2;
    const auto ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
               rangeOffsets = deltas + 2 * segments;
    if (! in.has (at, rangeOffsets + 2 * segments - at))
        return false;

    for (std::size_t s = 0; s < segments; ++s)
    {
        const std::uint32_t start = in.u16 (starts + 2 * s), end = in.u16 (ends + 2 * s);
        const auto delta = in.u16 (deltas + 2 * s);
        const auto rangeOffset = in.u16 (rangeOffsets + 2 * s);
        for (auto c = start; c <= end && c != 0xffff; ++c)
        {
            std::uint32_t glyph;
            if (rangeOffset == 0)
                glyph = (c + delta) & 0xffff;
            else
            {
                const auto where = rangeOffsets + 2 * s + rangeOffset + 2 * (c - start);
                glyph = in.has (where, 2) ? in.u16 (where) : 0;
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xffff;
            }
            if (glyph != 0)
                addCharacter (ranges, c);
        }
    }
    return true;
}

bool readFormat12 (const Reader& in, std::size_t at, Ranges& ranges)
{
    const std::size_t groups = in.u32 (at + 12);
    if (! in.has (at + 16, groups * 12))
        return false;
    for (std::size_t i = 0; i < groups; ++i)
    {
        const auto group = at + 16 + 12 * i;
        auto start = in.u32 (group);
        const auto end = std::min<std::uint32_t> (in.u32 (group + 4), 0x10ffff);
        if (in.u32 (group + 8) == 0)
            ++start; // the group's first character maps to the missing-glyph box
        if (start <= end)
            ranges.emplace_back (start, end);
    }
    return true;
}
} // namespace

std::optional<FontFileInfo> FontFileInfo::read (const void* bytes, std::size_t size)
{
    if (bytes == nullptr)
        return {};
    const Reader in (bytes, size);
    const auto version = in.u32 (0);
    if (version != 0x00010000 && version != 0x74727565 /* 'true' */ && version != 0x4f54544f /* 'OTTO' */)
        return {};

    const auto head = in.table ("head"), hhea = in.table ("hhea"), cmap = in.table ("cmap");
    if (! head || ! hhea || ! cmap)
        return {};

    const auto unitsPerEm = in.u16 (*head + 18);
    const auto height = (int) in.s16 (*hhea + 4) - (int) in.s16 (*hhea + 6);
    if (unitsPerEm == 0 || height <= 0)
        return {};

    // The best Unicode sub-table: full repertoire (format 12) first, then the basic plane (format 4).
    std::optional<std::size_t> format12, format4;
    const auto subtables = in.u16 (*cmap + 2);
    for (std::size_t i = 0; i < subtables; ++i)
    {
        const auto record = *cmap + 4 + 8 * i;
        const auto platform = in.u16 (record), encoding = in.u16 (record + 2);
        const auto at = *cmap + in.u32 (record + 4);
        const auto unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (! unicode || ! in.has (at, 2))
            continue;
        const auto format = in.u16 (at);
        if (format == 12 && ! format12)
            format12 = at;
        if (format == 4 && ! format4)
            format4 = at;
    }

    FontFileInfo info;
    const auto ok = format12 ? readFormat12 (in, *format12, info.ranges)
                             : (format4 && readFormat4 (in, *format4, info.ranges));
    if (! ok)
        return {};

    std::sort (info.ranges.begin(), info.ranges.end());
    Ranges merged;
    for (const auto& range : info.ranges)
    {
        if (! merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max (merged.back().second, range.second);
        else
            merged.push_back (range);
    }
    info.ranges = std::move (merged);
    info.heightPerEmRatio = (float) height / (float) unitsPerEm;
    return info;
}

bool FontFileInfo::contains (juce::juce_wchar character) const
{
    const auto c = (std::uint32_t) character;
    const auto after = std::upper_bound (ranges.begin(), ranges.end(), c,
                                         [] (std::uint32_t value, const auto& range) { return value < range.first; });
    return after != ranges.begin() && c <= std::prev (after)->second;
}

//==============================================================================
FallbackTypeface::FallbackTypeface (const juce::String& name, const juce::String& style, float ascent, float emPerHeight,
                                    std::vector<Member> chain)
    : juce::Typeface (name, style), members (std::move (chain)), ascent (ascent), emPerHeight (emPerHeight),
      bold (style.containsIgnoreCase ("bold"))
{
    jassert (! members.empty());
}

const FallbackTypeface::Member& FallbackTypeface::member (int index) const
{
    const auto embedded = (int) members.size();
    return index < embedded ? members[(std::size_t) index] : systemMembers[(std::size_t) (index - embedded)];
}

int FallbackTypeface::memberFor (juce::juce_wchar character) const
{
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].info->contains (character))
            return (int) i;
    // Controls and spaces never need a font of their own.
    if (character < 0x20 || juce::CharacterFunctions::isWhitespace (character))
        return 0;
    return systemMemberFor (character);
}

int FallbackTypeface::systemMemberFor (juce::juce_wchar character) const
{
    const std::scoped_lock locked (systemLock);
    if (const auto known = systemAnswers.find (character); known != systemAnswers.end())
        return known->second;

    int index = 0; // nobody has it: the main font's missing-glyph box
    const auto count = systemCount.load (std::memory_order_relaxed);
    for (int i = 0; i < count && index == 0; ++i)
        if (systemMembers[(std::size_t) i].info->contains (character))
            index = (int) members.size() + i;
    if (index == 0)
    {
        auto found = systemFontFor (character, bold);
        if (found.face != nullptr && count < kMaxSystemMembers)
        {
            // Outlines come normalised to the font's own height; an em takes the share the chain was made with.
            found.scale = found.info->heightPerEm() * emPerHeight;
            systemMembers[(std::size_t) count] = std::move (found);
            systemCount.store (count + 1, std::memory_order_release);
            index = (int) members.size() + count;
        }
    }
    systemAnswers.emplace (character, index);
    return index;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0;

    // Runs of characters drawn by one member keep that member's kerning.
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        const auto runStart = p;
        const auto index = memberFor (*p);
        while (! p.isEmpty() && memberFor (*p) == index)
            ++p;

        const auto& m = member (index);
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        m.face->getGlyphPositions (juce::String (runStart, p), runGlyphs, runOffsets);
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add ((index << kMemberShift) | runGlyphs[i]);
            xOffsets.add (x + runOffsets[i + 1] * m.scale);
        }
        x += runOffsets.getLast() * m.scale;
    }
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const auto index = glyphNumber >> kMemberShift;
    if (index < 0 || index >= numMembers())
        return false;
    const auto& m = member (index);
    if (! m.face->getOutlineForGlyph (glyphNumber & ((1 << kMemberShift) - 1), path))
        return false;
    path.applyTransform (juce::AffineTransform::scale (m.scale));
    return true;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float)
{
    // As JUCE's own outline typefaces: no vertical hinting, so the embedded fonts look the same as they
    // would loaded alone.
    juce::Path path;
    if (! getOutlineForGlyph (glyphNumber, path) || path.isEmpty())
        return nullptr;
    return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0), path,
                                transform);
}

} // namespace tolvane::fonts
